#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Any thread: plain functions over the text of a feed.
namespace ovara::net {

// The namespace of the software-update elements and attributes in an appcast
// (an RSS 2.0 feed whose items describe releases). Matched by URI, whatever
// prefix a feed binds it to.
inline constexpr const char* kSparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// One release in an appcast feed.
struct AppcastItem {
    std::string title;
    std::string version;         // machine version, compared
    std::string displayVersion;  // what the user sees; the version when absent
    std::string downloadPage;    // where the user gets it; only web addresses
    std::string minimumSystemVersion;
};

// A read feed: its releases in document order (items without a version are
// left out), or why it could not be read. A feed that is not well-formed XML
// yields an error and no releases, so a feed cut off in transit is never
// mistaken for a shorter list.
struct AppcastFeed {
    std::vector<AppcastItem> items;
    std::string error;
};

AppcastFeed parseAppcast(std::string_view xml);

// Compares dotted versions part by part ("1.10" after "1.9", "1.2" equal to
// "1.2.0"); a numeric part sorts after a text part, text parts compare as text.
// Returns <0, 0 or >0.
int compareVersions(std::string_view a, std::string_view b);

// The newest release strictly newer than the current version, if any.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, std::string_view currentVersion);

}  // namespace ovara::net
