#pragma once

#include <string_view>

namespace ovara {

// Whether a URL from settings or a feed is one we may fetch or offer: https,
// or plain http only to this machine (a local proxy or test server). Never
// files or other schemes, and never plain http across a network, where an
// update offer could be swapped on the way.
inline bool isWebAddress(std::string_view url) {
    if (url.starts_with("https://")) return url.size() > 8;
    if (!url.starts_with("http://")) return false;
    const std::string_view host = url.substr(7);
    for (std::string_view local : {"127.0.0.1", "localhost", "[::1]"}) {
        if (host.starts_with(local) &&
            (host.size() == local.size() || host[local.size()] == ':' || host[local.size()] == '/'))
            return true;
    }
    return false;
}

}  // namespace ovara
