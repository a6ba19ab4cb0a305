// Any thread.
#include "linux/instance/RequestProtocol.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace ovara::instance {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Only the first line counts; none until a newline has come, or when it lies beyond
// kLongestRequest.
std::optional<std::string> requestIn(const std::string& received) {
    const auto end = received.find('\n');
    if (end == std::string::npos || end > kLongestRequest) return std::nullopt;
    return trimmed(received.substr(0, end));
}

std::optional<sockaddr_un> socketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Room for the terminating zero too: a path that fills the field would not be one.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// A failure text is flattened to one line, and any text that would read as a protocol line becomes
// "not carried out", so the client never mistakes it.
std::string answerLine(const std::optional<std::string>& failure) {
    if (!failure) return std::string(kDoneAnswer) + "\n";
    std::string line = *failure;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    line = trimmed(line);
    if (line.empty() || line == kDoneAnswer || line == kWaitingLine || line == kTakenLine) line = "not carried out";
    // Cut to the length hear accepts, before the newline is added.
    if (line.size() > kLongestAnswer) line.resize(kLongestAnswer);
    return line + "\n";
}

// Consumes whole lines until an answer arrives: waiting lines only show activity, the taken line
// sets the flag, and the first other line is the answer.
bool hear(std::string& received, Heard& heard) {
    bool any = false;
    while (!heard.answer) {
        const auto end = received.find('\n');
        // Text with no newline is kept for later only while it is short; past kLongestAnswer its
        // first kLongestAnswer bytes become the line and the whole buffer is dropped.
        if (end == std::string::npos && received.size() <= kLongestAnswer) break;
        std::string line = received.substr(0, std::min(end, kLongestAnswer));
        received.erase(0, end == std::string::npos ? received.size() : end + 1);
        any = true;
        if (line == kWaitingLine) continue;
        if (line == kTakenLine) {
            heard.taken = true;
            continue;
        }
        heard.answer = std::move(line);
    }
    return any;
}

}  // namespace ovara::instance
