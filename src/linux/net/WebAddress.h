#pragma once

#include <string>
#include <string_view>

// Any thread. The rule for every address Ovara fetches or offers.
namespace ovara::net {

// A URL from settings or a feed, checked: https to any host, plain http only
// to this machine (localhost, 127.0.0.0/8, ::1), where nothing on the way can
// read or swap what is sent. Never other schemes, never user info (where
// "http://localhost:80@example.com/" hides the real host).
struct CheckedAddress {
    std::string url;      // the address as parsed, to fetch instead of the text given; empty when refused
    std::string refusal;  // why it was refused, for the log (never the address, which may hold secrets)
    bool ok() const { return refusal.empty(); }
};

CheckedAddress checkWebAddress(std::string_view text);
inline bool isWebAddress(std::string_view text) { return checkWebAddress(text).ok(); }

}  // namespace ovara::net
