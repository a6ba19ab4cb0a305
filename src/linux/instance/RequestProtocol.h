#pragma once

// Any thread: plain POSIX and the standard library, no Qt. What a later start
// and the running Ovara say to each other on the one-instance socket: the
// request on one line; back, a keep-alive line every second or so while it
// waits its turn or is carried out, a line just before it takes effect, and
// the answer.
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ovara::instance {

// Start or stop listening, as the hotkey does.
inline constexpr std::string_view kToggleRequest = "toggle";
// Followed by an audio source's raw value: "source Mic".
inline constexpr std::string_view kSourceRequest = "source ";

// The running Ovara's main thread is alive and the request still waits or runs.
inline constexpr std::string_view kWaitingLine = "waiting";
// Sent just before the request is carried out: from here on it takes effect.
// Once this line is in the later start's queue that start learns it, even if
// it gives up now; once it has given up, the line can no longer be sent.
inline constexpr std::string_view kTakenLine = "taken";
// The answer to a request that was carried out; any other line but the two
// above says why not (or why the start it made failed).
inline constexpr std::string_view kDoneAnswer = "ok";

// The longest lines each side reads, line end excluded.
inline constexpr std::size_t kLongestRequest = 64;
inline constexpr std::size_t kLongestAnswer = 512;

// How long a connection may take to send its request line. Once sent, it
// waits its turn however long that takes.
inline constexpr std::chrono::seconds kIdleLimit{5};
// How often the running Ovara says it is still at it.
inline constexpr std::chrono::seconds kKeepAlive{1};
// How long a later start hears nothing at all before it gives up: it
// measures whether the running Ovara is alive, not how long the work takes.
// Longer than the server lets a connection idle, so that connections held
// open ahead of this one (no keep-alive reaches a connection not yet
// accepted) delay it but do not make it fail.
inline constexpr std::chrono::seconds kSilenceLimit{10};
static_assert(kSilenceLimit >= 2 * kIdleLimit, "a later start must outwait the idle connections ahead of it");
static_assert(kSilenceLimit >= 5 * kKeepAlive, "a few late keep-alives must not make a later start give up");

// A request as it goes on the socket ("source Mic") and as the user asked
// for it ("--source mic"), which is how the later start speaks of it.
struct Request {
    std::string line;
    std::string asTyped;
};

// The request in what a connection has sent so far: its first line without
// the blanks around it; nothing when no line ended within kLongestRequest bytes.
std::optional<std::string> requestIn(const std::string& received);

// The socket's address at `path`; nothing when the path is empty or too long for one.
std::optional<sockaddr_un> socketAddress(const std::string& path);

// The line (line end included) that answers a request: kDoneAnswer when it
// was carried out, else why not, on one line and never one of the lines above.
std::string answerLine(const std::optional<std::string>& failure);

// What a later start has heard from the running Ovara so far.
struct Heard {
    // The request was taken on: it took effect.
    bool taken = false;
    // The last line, once it came: kDoneAnswer or why not.
    std::optional<std::string> answer;
};

// Takes the whole lines out of `received` into `heard`, up to the answer;
// whether there was any line at all. A line longer than kLongestAnswer
// counts as an answer, cut there.
bool hear(std::string& received, Heard& heard);

}  // namespace ovara::instance
