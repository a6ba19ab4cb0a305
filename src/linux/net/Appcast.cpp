// Any thread.
#include "linux/net/Appcast.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>

#include "linux/net/WebAddress.h"

namespace ovara::net {

namespace {

// One run of a version string, either all digits or all letters. The view points into the caller's
// string and is only valid while that string lives.
struct VersionPart {
    bool numeric;
    std::string_view text;
};

// Every character that is neither a digit nor a letter is dropped. "1.2b1" gives 1, 2, b, 1, and
// "1..2" yields the same parts as "1.2".
std::vector<VersionPart> versionParts(std::string_view v) {
    std::vector<VersionPart> parts;
    for (std::size_t i = 0; i < v.size();) {
        unsigned char c = static_cast<unsigned char>(v[i]);
        if (std::isdigit(c)) {
            std::size_t j = i;
            while (j < v.size() && std::isdigit(static_cast<unsigned char>(v[j]))) ++j;
            parts.push_back({true, v.substr(i, j - i)});
            i = j;
        } else if (std::isalpha(c)) {
            std::size_t j = i;
            while (j < v.size() && std::isalpha(static_cast<unsigned char>(v[j]))) ++j;
            parts.push_back({false, v.substr(i, j - i)});
            i = j;
        } else {
            ++i;  // separators only separate
        }
    }
    return parts;
}

// Compares by value: leading zeros are stripped, a longer run is larger, and equal lengths compare
// digit by digit. "007" against "10" becomes "7" against "10", giving -1. All zeros strip to
// empty, so "000" equals "0".
int compareNumbers(std::string_view a, std::string_view b) {
    // Digits of any length, without converting (no overflow).
    auto strip = [](std::string_view s) {
        auto nz = s.find_first_not_of('0');
        return nz == std::string_view::npos ? std::string_view{} : s.substr(nz);
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    auto pa = versionParts(a);
    auto pb = versionParts(b);
    const std::size_t n = std::max(pa.size(), pb.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Worked case: "1.2.0" against "1.2" reaches the extra 0, which equals "0", so the loop
        // ends with 0. "1.2b1" against "1.2" meets the text part "b" and returns -1.
        if (i >= pa.size() || i >= pb.size()) {
            // The longer version goes on: a number makes it newer ("1.2.1" > "1.2",
            // unless it is zero), a text part marks a pre-release ("1.2b1" < "1.2").
            const bool aLonger = i < pa.size();
            const VersionPart& extra = aLonger ? pa[i] : pb[i];
            int sign = aLonger ? 1 : -1;
            if (!extra.numeric) return -sign;
            int c = compareNumbers(extra.text, "0");
            if (c != 0) return sign;
            continue;
        }
        const VersionPart& x = pa[i];
        const VersionPart& y = pb[i];
        // A number against text: the number is newer, so "1.2.1" is after "1.2b".
        if (x.numeric != y.numeric) return x.numeric ? 1 : -1;
        // Text parts compare byte by byte, case-sensitively, so "B" sorts before "a".
        int c = x.numeric ? compareNumbers(x.text, y.text) : x.text.compare(y.text);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

AppcastFeed parseAppcast(std::string_view xml) {
    AppcastFeed feed;
    // Whitespace-only input gets its own message instead of an XML parse error.
    if (xml.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        feed.error = "the feed is empty";
        return feed;
    }
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    const QString sparkle = QString::fromLatin1(kSparkleNamespace);
    const auto is = [&reader](const QString& uri, QStringView name) {
        return reader.namespaceUri() == uri && reader.name() == name;
    };
    const auto text = [&reader] {
        return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toStdString();
    };
    const auto attribute = [&reader](const QString& uri, const char* name) {
        return reader.attributes().value(uri, QLatin1String(name)).trimmed().toString().toStdString();
    };
    // The first of each counts; an item's elements win over its enclosure's attributes.
    const auto keepFirst = [](std::string& field, std::string value) {
        if (field.empty()) field = std::move(value);
    };

    std::optional<AppcastItem> item;
    // Link and enclosure values are held apart from the item. When the item closes, they fill in
    // only what its own elements left blank.
    std::string link, fileUrl, fileVersion, fileShortVersion;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // The empty URI means only unprefixed RSS elements named item match, not same-named
        // elements in other namespaces.
        if (token == QXmlStreamReader::EndElement && item && is({}, u"item")) {
            keepFirst(item->version, fileVersion);
            keepFirst(item->displayVersion, fileShortVersion);
            // Order matters here. The display version first falls back to the enclosure's short
            // version, and only then to the version, which may itself have just come from the
            // enclosure.
            keepFirst(item->displayVersion, item->version);
            // Only web addresses are offered to the user; a feed cannot make us open anything else.
            for (const std::string* page : {&link, &fileUrl}) {
                if (auto checked = checkWebAddress(*page); checked.ok()) {
                    item->downloadPage = checked.url;
                    break;
                }
            }
            if (!item->version.empty()) feed.items.push_back(std::move(*item));
            item.reset();
        } else if (token != QXmlStreamReader::StartElement) {
            continue;
        } else if (is({}, u"item")) {
            // A start tag for an item while another is open replaces the unfinished one without
            // keeping it.
            item.emplace();
            link.clear(), fileUrl.clear(), fileVersion.clear(), fileShortVersion.clear();
        } else if (!item) {
            continue;
        } else if (is({}, u"title")) {
            keepFirst(item->title, text());
        } else if (is({}, u"link")) {
            keepFirst(link, text());
        } else if (is({}, u"enclosure")) {
            keepFirst(fileUrl, attribute({}, "url"));
            keepFirst(fileVersion, attribute(sparkle, "version"));
            keepFirst(fileShortVersion, attribute(sparkle, "shortVersionString"));
        } else if (is(sparkle, u"version")) {
            keepFirst(item->version, text());
        } else if (is(sparkle, u"shortVersionString")) {
            keepFirst(item->displayVersion, text());
        } else if (is(sparkle, u"minimumSystemVersion")) {
            keepFirst(item->minimumSystemVersion, text());
        }
    }
    // Items already read before the error are dropped too, so a truncated feed yields none.
    if (reader.hasError()) {
        feed.items.clear();
        feed.error = "the feed is not well-formed XML (line " + std::to_string(reader.lineNumber()) + ", column " +
                     std::to_string(reader.columnNumber()) + "): " + reader.errorString().toStdString();
    }
    return feed;
}

// Only a strictly greater version replaces best, so among equal versions the first in the list
// wins. An empty list or nothing newer gives nullopt.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, std::string_view currentVersion) {
    std::optional<AppcastItem> best;
    for (const auto& item : items) {
        if (compareVersions(item.version, currentVersion) <= 0) continue;
        if (!best || compareVersions(item.version, best->version) > 0) best = item;
    }
    return best;
}

}  // namespace ovara::net
