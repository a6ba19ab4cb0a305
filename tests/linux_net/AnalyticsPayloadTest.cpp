#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "linux/net/AnalyticsPayload.h"
#include "platform/PreferencesStore.h"

using namespace ovara;
using net::analyticsPayloadJson;

namespace {

TEST(AnalyticsPayload, CarriesAppEventAndParameters) {
    EXPECT_EQ(analyticsPayloadJson("A-1", "listening.started", {{"source", "Both"}, {"from", "en"}, {"to", "pt-BR"}}),
              R"({"app":"A-1","event":"listening.started","parameters":{"from":"en","source":"Both","to":"pt-BR"}})");
    EXPECT_EQ(analyticsPayloadJson("A-1", "e\"v", {}), R"({"app":"A-1","event":"e\"v","parameters":{}})");
}

// Whatever the texts hold, the body is JSON a server reads back to the same texts.
TEST(AnalyticsPayload, AnyTextReadsBackUnchanged) {
    struct Case {
        std::string text;
        std::string readBack;
    };
    const Case cases[] = {
        {"say \"hi\"", "say \"hi\""},
        {"back\\slash", "back\\slash"},
        {"line\nbreak\ttab\r\b\f", "line\nbreak\ttab\r\b\f"},
        {std::string("nul\0x\x01\x1f", 7), std::string("nul\0x\x01\x1f", 7)},
        {"pt-BR \u00e7\u00e3o \U0001F50A \u2028", "pt-BR \u00e7\u00e3o \U0001F50A \u2028"},
        {"</script>", "</script>"},
        {"cut \xE2\x82 and \xFF", "cut \uFFFD\uFFFD and \uFFFD"},  // not UTF-8: replaced, never invalid JSON
    };
    for (const auto& c : cases) {
        const std::string body = analyticsPayloadJson(c.text, c.text, {{c.text, c.text}});
        QJsonParseError error{};
        const QJsonObject read = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << body;
        const QString expected = QString::fromStdString(c.readBack);
        EXPECT_EQ(read["app"].toString(), expected) << body;
        EXPECT_EQ(read["event"].toString(), expected) << body;
        EXPECT_EQ(read["parameters"].toObject()[expected].toString(), expected) << body;
    }
}

TEST(AnalyticsSettings, HandsOnWhatIsConfigured) {
    InMemoryPreferencesStore preferences;
    EXPECT_FALSE(analytics_settings::endpoint(preferences));
    EXPECT_EQ(analytics_settings::configuration(preferences).appIdentifier, "");

    preferences.setString(analytics_settings::kAppIdentifierKey, "0D3C9A0E-0000-4000-8000-000000000000");
    EXPECT_EQ(analytics_settings::configuration(preferences).appIdentifier, "0D3C9A0E-0000-4000-8000-000000000000");
    preferences.setString(analytics_settings::kEndpointKey, "");
    EXPECT_FALSE(analytics_settings::endpoint(preferences));
    // Whether an endpoint may be posted to is the client's call.
    preferences.setString(analytics_settings::kEndpointKey, "http://example.org/e");
    EXPECT_EQ(analytics_settings::endpoint(preferences), "http://example.org/e");
}

}  // namespace
