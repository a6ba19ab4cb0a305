#include <gtest/gtest.h>

#include "linux/net/Appcast.h"

using namespace ovara;
using namespace ovara::net;

namespace {

TEST(VersionComparison, OrdersVersionsPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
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
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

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
    const auto feed = parseAppcast(kFeed);
    EXPECT_EQ(feed.error, "");
    const auto& items = feed.items;
    ASSERT_EQ(items.size(), 3u);  // the item without a version is left out

    EXPECT_EQ(items[0].title, "Ovara 1.2 & friends");
    EXPECT_EQ(items[0].version, "120");
    EXPECT_EQ(items[0].displayVersion, "1.2");
    EXPECT_EQ(items[0].downloadPage, "https://example.org/ovara/1.2?x=1&y=2");
    EXPECT_EQ(items[0].minimumSystemVersion, "13.0");

    EXPECT_EQ(items[1].title, "Ovara <1.1>");
    EXPECT_EQ(items[1].version, "110");
    EXPECT_EQ(items[1].displayVersion, "1.1");
    EXPECT_EQ(items[1].downloadPage, "https://example.org/ovara-1.1.tar.gz");

    EXPECT_EQ(items[2].title, "Caf\u00e9 \u2192 build");
    EXPECT_EQ(items[2].displayVersion, "130");  // falls back to the version
    EXPECT_EQ(items[2].downloadPage, "");       // only web addresses are offered
}

// Feeds may bind the namespace to any prefix, or make it the default; an
// element under the usual prefix but another namespace is someone else's.
TEST(AppcastParsing, MatchesTheNamespaceNotThePrefix) {
    const auto feed = parseAppcast(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:su="http://www.andymatuschak.org/xml-namespaces/sparkle"
     xmlns:sparkle="urn:example:not-sparkle" xmlns:media="http://search.yahoo.com/mrss/">
  <channel>
    <item>
      <media:title>not the title</media:title>
      <title>Elements</title>
      <sparkle:version>999</sparkle:version>
      <su:version>200</su:version>
      <su:shortVersionString>2.0</su:shortVersionString>
      <su:minimumSystemVersion>12</su:minimumSystemVersion>
    </item>
    <item>
      <title>Attributes</title>
      <enclosure url="https://example.org/ovara-2.1.tar.gz" sparkle:version="998" su:version="210"
                 su:shortVersionString="2.1" type="application/gzip"/>
    </item>
    <item>
      <title>Default namespace</title>
      <version xmlns="http://www.andymatuschak.org/xml-namespaces/sparkle">220</version>
    </item>
    <item>
      <title>Only the wrong namespace</title>
      <sparkle:version>997</sparkle:version>
    </item>
  </channel>
</rss>)");
    EXPECT_EQ(feed.error, "");
    ASSERT_EQ(feed.items.size(), 3u);
    EXPECT_EQ(feed.items[0].title, "Elements");
    EXPECT_EQ(feed.items[0].version, "200");
    EXPECT_EQ(feed.items[0].displayVersion, "2.0");
    EXPECT_EQ(feed.items[0].minimumSystemVersion, "12");
    EXPECT_EQ(feed.items[1].version, "210");
    EXPECT_EQ(feed.items[1].displayVersion, "2.1");
    EXPECT_EQ(feed.items[1].downloadPage, "https://example.org/ovara-2.1.tar.gz");
    EXPECT_EQ(feed.items[2].version, "220");
}

TEST(AppcastParsing, AFeedThatIsNotWellFormedIsAnErrorWithoutReleases) {
    const std::string item = "<item><sparkle:version>1</sparkle:version><title>a";
    const std::string rss = R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">)";
    const std::string broken[] = {
        "not xml at all",
        "<<<>>>&&&;",
        "<rss><item><sparkle:version>1",
        "<item>",
        rss + item + "&unknown;b</title></item></rss>",
        rss + item + "&#xFFFFFFFFFFFF;b</title></item></rss>",
        rss + item + "&#xD800;b</title></item></rss>",
        rss + item + "&b</title></item></rss>",
        rss + item + "</item></rss>",                          // tags that do not match
        "<rss><item><x:version>1</x:version></item></rss>",  // a prefix never bound
    };
    for (const auto& text : broken) {
        const auto feed = parseAppcast(text);
        EXPECT_TRUE(feed.items.empty()) << text;
        EXPECT_NE(feed.error.find("not well-formed XML (line "), std::string::npos) << text << ": " << feed.error;
    }
    // A download that broke off is never read as a shorter list of releases.
    const std::string full = kFeed;
    for (std::size_t length = 1; length < full.size(); ++length) {
        const auto feed = parseAppcast(full.substr(0, length));
        EXPECT_TRUE(feed.items.empty()) << length;
        EXPECT_NE(feed.error, "") << length;
    }
}

TEST(AppcastParsing, AnEmptyFeedIsToldApartFromOneWithoutReleases) {
    for (const char* text : {"", " \n\t"}) EXPECT_EQ(parseAppcast(text).error, "the feed is empty");
    for (const char* text : {R"(<rss version="2.0"><channel><title>Ovara</title></channel></rss>)",
                             "<html><body>502 Bad Gateway</body></html>"}) {
        const auto feed = parseAppcast(text);
        EXPECT_EQ(feed.error, "") << text;
        EXPECT_TRUE(feed.items.empty()) << text;
    }
}

TEST(AppcastParsing, NewestUpdateIsTheHighestStrictlyNewerVersion) {
    const auto items = parseAppcast(kFeed).items;
    auto update = newestUpdate(items, "115");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, "130");
    EXPECT_FALSE(newestUpdate(items, "130"));
    EXPECT_FALSE(newestUpdate({}, "1"));
}

}  // namespace
