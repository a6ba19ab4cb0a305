#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovara {

// One release in an appcast feed (an RSS document whose items describe
// releases, in the usual software-update format).
struct AppcastItem {
    std::string title;
    std::string version;         // machine version, compared
    std::string displayVersion;  // what the user sees; the version when absent
    std::string downloadPage;    // where the user gets it
    std::string minimumSystemVersion;
};

// The releases of the feed, in document order. Items without a version are
// left out; text that is no feed gives none.
std::vector<AppcastItem> parseAppcast(std::string_view xml);

// Compares dotted versions part by part ("1.10" after "1.9", "1.2" equal to
// "1.2.0"); a numeric part sorts after a text part, text parts compare as text.
// Returns <0, 0 or >0.
int compareVersions(std::string_view a, std::string_view b);

// The newest release strictly newer than the current version, if any.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, std::string_view currentVersion);

}  // namespace ovara
