/*
 * Reads an appcast feed by plain string search rather than a full XML parser. Each <item> start
 * tag up to the next </item> is one release. Each field is the decoded, trimmed text of the first
 * matching element inside it or, for versions and the download address, an attribute of its
 * enclosure tag. Versions are split into runs of digits and letters and compared run by run, and
 * newestUpdate keeps the highest one above the current version.
 */
#include "platform/Appcast.h"

#include <cctype>
#include <cstdint>

#include "platform/WebAddress.h"

namespace ovara {

namespace {

// Used after a tag name, so a search for "item" does not stop at "<items>".
bool isNameEnd(char c) { return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c)); }

// Writes one code point as 1 to 4 UTF-8 bytes and drops zero, surrogates and anything past
// U+10FFFF; U+00E9 gives 0xC3 0xA9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Character data with entities and CDATA sections resolved; unknown entities stay as written.
std::string decodeText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A CDATA section is copied without decoding; one without "]]>" runs to the end of the
        // text.
        if (text.substr(i, 9) == "<![CDATA[") {
            auto end = text.find("]]>", i + 9);
            if (end == std::string_view::npos) end = text.size();
            out += text.substr(i + 9, end - i - 9);
            i = end == text.size() ? end : end + 3;
            continue;
        }
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        auto semi = text.find(';', i);
        // An '&' with no ';' in the next ten characters is kept as a plain character.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += text[i++];
            continue;
        }
        std::string_view name = text.substr(i + 1, semi - i - 1);
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            // Decimal or hex: "&#233;" and "&#xE9;" both give U+00E9, while "&#" or "&#x" with no
            // digits stays as written.
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::uint32_t cp = 0;
            bool ok = name.size() > (hex ? 2u : 1u);
            for (char c : name.substr(hex ? 2 : 1)) {
                int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                            : hex && std::isxdigit(static_cast<unsigned char>(c))
                                ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                : -1;
                // Stopping once cp passes U+10FFFF keeps the next multiply inside 32 bits; such a
                // reference, or one with a non-digit, stays as written.
                if (digit < 0 || cp > 0x10FFFF) {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            if (!ok) {
                out += text.substr(i, semi - i + 1);
            } else {
                appendUtf8(out, cp);
            }
        } else {
            out += text.substr(i, semi - i + 1);
        }
        i = semi + 1;
    }
    return out;
}

// Trims spaces, tabs and line breaks from both ends; all-whitespace text gives an empty string.
std::string trimmed(std::string text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Position of the next start tag named `name` at or after `from`.
std::size_t findStartTag(std::string_view xml, std::string_view name, std::size_t from) {
    while (true) {
        auto at = xml.find('<', from);
        if (at == std::string_view::npos) return at;
        // The length check stops a read past the text's end; on a miss the search resumes after
        // this '<', and when no '<' is left the result is npos.
        if (xml.substr(at + 1, name.size()) == name && at + 1 + name.size() < xml.size() &&
            isNameEnd(xml[at + 1 + name.size()]))
            return at;
        from = at + 1;
    }
}

// The text of the first element `name` in `xml`, if there is one.
std::optional<std::string> elementText(std::string_view xml, std::string_view name) {
    auto start = findStartTag(xml, name, 0);
    if (start == std::string_view::npos) return std::nullopt;
    auto close = xml.find('>', start);
    if (close == std::string_view::npos) return std::nullopt;
    // A self-closing tag such as <title/> gives empty text, not none.
    if (xml[close - 1] == '/') return std::string();
    std::string endTag = "</" + std::string(name) + ">";
    // The text runs to the first matching end tag; without one the element counts as absent.
    auto end = xml.find(endTag, close + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return trimmed(decodeText(xml.substr(close + 1, end - close - 1)));
}

// An attribute of the first start tag `name`, if both exist.
std::optional<std::string> attribute(std::string_view xml, std::string_view tag, std::string_view name) {
    auto start = findStartTag(xml, tag, 0);
    if (start == std::string_view::npos) return std::nullopt;
    auto close = xml.find('>', start);
    if (close == std::string_view::npos) return std::nullopt;
    // Only the text between the tag name and its first '>' is searched, so later tags' attributes
    // are never seen.
    std::string_view attrs = xml.substr(start + 1 + tag.size(), close - start - 1 - tag.size());
    for (std::size_t pos = 0; pos < attrs.size();) {
        auto found = attrs.find(name, pos);
        if (found == std::string_view::npos) return std::nullopt;
        pos = found + name.size();
        // A match must begin the list or follow whitespace and be followed by '=', so "url" inside
        // "data-url" is passed over; unquoted values give none.
        bool starts = found == 0 || std::isspace(static_cast<unsigned char>(attrs[found - 1]));
        auto eq = attrs.find_first_not_of(" \t\r\n", pos);
        if (!starts || eq == std::string_view::npos || attrs[eq] != '=') continue;
        auto quote = attrs.find_first_not_of(" \t\r\n", eq + 1);
        if (quote == std::string_view::npos || (attrs[quote] != '"' && attrs[quote] != '\'')) return std::nullopt;
        auto endQuote = attrs.find(attrs[quote], quote + 1);
        if (endQuote == std::string_view::npos) return std::nullopt;
        return trimmed(decodeText(attrs.substr(quote + 1, endQuote - quote - 1)));
    }
    return std::nullopt;
}

// One run of digits or of letters, viewing the version string, which must outlive it.
struct VersionPart {
    bool numeric;
    std::string_view text;
};

// Any character that is neither digit nor letter only separates: "1.10b2" gives 1, 10, b, 2.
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

// Leading zeros go, then the longer string is the bigger number and equal lengths compare
// character by character: "010" against "9" becomes "10" against "9", giving 1; all zeros become
// empty, so "0" equals "000".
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
        // At the same position a number outranks text: "1.2.1" against "1.2.b" gives 1.
        if (x.numeric != y.numeric) return x.numeric ? 1 : -1;
        // Numbers compare by value and text byte by byte: "1.10" against "1.9" reaches 10 against
        // 9 and gives 1, and 'B' sorts before 'a'.
        int c = x.numeric ? compareNumbers(x.text, y.text) : x.text.compare(y.text);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

std::vector<AppcastItem> parseAppcast(std::string_view xml) {
    std::vector<AppcastItem> items;
    // Each next search starts just past the previous item's end tag.
    for (std::size_t pos = findStartTag(xml, "item", 0); pos != std::string_view::npos;
         pos = findStartTag(xml, "item", pos + 1)) {
        auto end = xml.find("</item>", pos);
        // An item with no end tag stops the parse; the items before it are kept.
        if (end == std::string_view::npos) break;
        std::string_view body = xml.substr(pos, end - pos);
        AppcastItem item;
        item.title = elementText(body, "title").value_or("");
        // The element form wins over the enclosure attribute of the same name, and an empty
        // displayVersion falls back to the version.
        item.version = elementText(body, "sparkle:version")
                           .value_or(attribute(body, "enclosure", "sparkle:version").value_or(""));
        item.displayVersion = elementText(body, "sparkle:shortVersionString")
                                  .value_or(attribute(body, "enclosure", "sparkle:shortVersionString").value_or(""));
        if (item.displayVersion.empty()) item.displayVersion = item.version;
        item.minimumSystemVersion = elementText(body, "sparkle:minimumSystemVersion").value_or("");
        // Only web addresses are offered to the user; a feed cannot make us open anything else.
        for (auto candidate : {elementText(body, "link"), attribute(body, "enclosure", "url")}) {
            // The item's link is tried before the enclosure url; if neither is a web address the
            // page stays empty.
            if (candidate && isWebAddress(*candidate)) {
                item.downloadPage = *candidate;
                break;
            }
        }
        if (!item.version.empty()) items.push_back(std::move(item));
        pos = end;
    }
    return items;
}

// Only a strictly greater version replaces the best, so ties keep the earlier item: current "1.2"
// with items "1.3", "1.2.5", "1.3.0" gives the first "1.3".
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, std::string_view currentVersion) {
    std::optional<AppcastItem> best;
    for (const auto& item : items) {
        if (compareVersions(item.version, currentVersion) <= 0) continue;
        if (!best || compareVersions(item.version, best->version) > 0) best = item;
    }
    return best;
}

}  // namespace ovara
