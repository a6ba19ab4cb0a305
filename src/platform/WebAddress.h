#pragma once

#include <string_view>

namespace ovara {

// Whether a URL from settings or a feed is one we may fetch or show: http or
// https only, never files or other schemes.
inline bool isWebAddress(std::string_view url) {
    return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace ovara
