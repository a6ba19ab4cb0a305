#pragma once

// Any thread: plain POSIX and the standard library, no Qt. What a later start
// and the running Ovara say to each other on the one-instance socket: one
// line each way, the request and then its answer.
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
// The answer to a request that was carried out; any other line says why not.
inline constexpr std::string_view kDoneAnswer = "ok";

// The longest lines each side reads, line end excluded.
inline constexpr std::size_t kLongestRequest = 64;
inline constexpr std::size_t kLongestAnswer = 512;

// How long a connection may take to send its request line. Once sent, it
// waits its turn however long that takes.
inline constexpr std::chrono::seconds kIdleLimit{5};
// How long a later start waits for the answer: longer than the server lets a
// connection idle, so that connections held open ahead of this one delay it
// but do not make it fail.
inline constexpr std::chrono::milliseconds kAnswerWait{10000};
static_assert(kAnswerWait >= 2 * kIdleLimit, "a later start must outwait the idle connections ahead of it");

// The request in what a connection has sent so far: its first line without
// the blanks around it; nothing when no line ended within kLongestRequest bytes.
std::optional<std::string> requestIn(const std::string& received);

// The socket's address at `path`; nothing when the path is empty or too long for one.
std::optional<sockaddr_un> socketAddress(const std::string& path);

// The line (line end included) that answers a request: kDoneAnswer when it
// was carried out, else why not, on one line and never kDoneAnswer.
std::string answerLine(const std::optional<std::string>& failure);

}  // namespace ovara::instance
