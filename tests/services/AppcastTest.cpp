/*
 * Checks release-feed handling. compareVersions orders version strings, parseAppcast turns an
 * RSS-style feed into release items, and newestUpdate picks one of those items. The parser is run
 * on a well-formed feed, on junk, on every truncation of that feed and on bad character
 * references, and items that lack a version never come out.
 */
#include <gtest/gtest.h>

#include "platform/Appcast.h"

using namespace ovara;

namespace {

TEST(VersionComparison, OrdersVersionsPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Parts compare as numbers: "1.10" beats "1.9", "007" equals "7", and 23-digit parts compare
    // without overflow. Absent parts count as zero. A part that carries text sorts below the plain
    // release ("1.2b1" < "1.2"), but against another text part it compares as text ("rc1" > "b9").
    const Case cases[] = {
        {"1.0", "1.0", 0},
        {"1.2", "1.2.0", 0},        // missing parts are zero
        {"1.2.0.0", "1.2", 0},
        {"1.10", "1.9", 1},         // numbers, not text
        {"2", "10", -1},
        {"1.2.1", "1.2", 1},
        {"1.2b1", "1.2", -1},       // a text part marks a pre-release
        {"1.2b2", "1.2b1", 1},
        {"1.2rc1", "1.2b9", 1},     // text parts compare as text
        {"1.2.1", "1.2b", 1},       // a number beats text in the same place
        {"0.1.0", "0.1.0-beta", 1},
        {"007", "7", 0},            // leading zeros do not count
        {"99999999999999999999999", "99999999999999999999998", 1},  // no overflow
        {"", "0", 0},
        {"", "1", -1},
    };
    // Each case also runs with its operands swapped and must give the negated result, so the
    // ordering has to be antisymmetric.
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

// Four items: one built from elements with &amp;, one taking its fields from enclosure attributes
// with a CDATA title, one with no version, and one with numeric character references and a file:
// link.
constexpr const char* kFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Ovara</title>
    <item>
      <title>Ovara 1.2 &amp; friends</title>
      <sparkle:version>120</sparkle:version>
      <sparkle:shortVersionString>1.2</sparkle:shortVersionString>
      <link>https://example.org/ovara/1.2?x=1&amp;y=2</link>
      <sparkle:minimumSystemVersion>13.0</sparkle:minimumSystemVersion>
    </item>
    <item>
      <title><![CDATA[Ovara <1.1>]]></title>
      <enclosure url="https://example.org/ovara-1.1.tar.gz" sparkle:version="110" sparkle:shortVersionString="1.1" length="10"/>
    </item>
    <item>
      <title>Feed without a version</title>
      <link>https://example.org/none</link>
    </item>
    <item>
      <title>Caf&#233; &#x2192; build</title>
      <sparkle:version>130</sparkle:version>
      <link>file:///etc/passwd</link>
    </item>
  </channel>
</rss>)";

TEST(AppcastParsing, ReadsReleasesFromElementsAndEnclosures) {
    const auto items = parseAppcast(kFeed);
    ASSERT_EQ(items.size(), 3u);  // the item without a version is left out

    EXPECT_EQ(items[0].title, "Ovara 1.2 & friends");
    EXPECT_EQ(items[0].version, "120");
    EXPECT_EQ(items[0].displayVersion, "1.2");
    EXPECT_EQ(items[0].downloadPage, "https://example.org/ovara/1.2?x=1&y=2");
    EXPECT_EQ(items[0].minimumSystemVersion, "13.0");

    EXPECT_EQ(items[1].title, "Ovara <1.1>");
    EXPECT_EQ(items[1].version, "110");
    EXPECT_EQ(items[1].displayVersion, "1.1");
    // With no link element, the enclosure url serves as the download page.
    EXPECT_EQ(items[1].downloadPage, "https://example.org/ovara-1.1.tar.gz");

    EXPECT_EQ(items[2].title, "Caf\u00e9 \u2192 build");
    EXPECT_EQ(items[2].displayVersion, "130");  // falls back to the version
    // A file: link is dropped rather than offered, which leaves the page empty.
    EXPECT_EQ(items[2].downloadPage, "");       // only web addresses are offered
}

TEST(AppcastParsing, NonsenseGivesNoReleases) {
    for (const char* text : {"", "not xml at all", "<rss><item><sparkle:version>1", "<item>", "<<<>>>&&&;",
                             "<html><body>502 Bad Gateway</body></html>"}) {
        EXPECT_TRUE(parseAppcast(text).empty()) << text;
    }
}

TEST(AppcastParsing, AFeedCutAnywhereGivesOnlyWholeReleases) {
    // A download that broke off: every prefix parses, and what it yields is a
    // release of the full feed with the same version.
    const std::string full = kFeed;
    const auto all = parseAppcast(full);
    // Every prefix, from empty to the whole text, is parsed. Any item a prefix yields must have a
    // version that the complete feed also has.
    for (std::size_t length = 0; length <= full.size(); ++length) {
        for (const auto& item : parseAppcast(full.substr(0, length))) {
            EXPECT_FALSE(item.version.empty()) << length;
            bool known = false;
            for (const auto& whole : all) known = known || whole.version == item.version;
            EXPECT_TRUE(known) << length << ": " << item.version;
        }
    }
    // Oversized, empty, surrogate and unknown references and a bare ampersand must not cost the
    // item, nor the text on either side of them.
    for (const char* entity : {"&#xFFFFFFFFFFFF;", "&#99999999999;", "&#;", "&#x;", "&#xD800;", "&unknown;", "&"}) {
        const std::string feed = std::string("<item><sparkle:version>1</sparkle:version><title>a") + entity +
                                 "b</title></item>";
        auto items = parseAppcast(feed);
        ASSERT_EQ(items.size(), 1u) << entity;
        EXPECT_EQ(items[0].title.front(), 'a');
        EXPECT_EQ(items[0].title.back(), 'b');
    }
}

TEST(AppcastParsing, NewestUpdateIsTheHighestStrictlyNewerVersion) {
    const auto items = parseAppcast(kFeed);
    // Against "115", both 120 and 130 are newer and 130 is the highest. Against "130" nothing is
    // strictly newer, and an empty list gives nothing.
    auto update = newestUpdate(items, "115");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, "130");
    EXPECT_FALSE(newestUpdate(items, "130"));
    EXPECT_FALSE(newestUpdate({}, "1"));
}

}  // namespace
