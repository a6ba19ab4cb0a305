/*
 * Checks that analytics text becomes a JSON string literal, that a payload object carries the app
 * identifier, event name and parameters, and that an endpoint read from preferences is returned
 * only when it is a web address.
 */
#include <gtest/gtest.h>

#include "platform/Analytics.h"
#include "platform/PreferencesStore.h"

using namespace ovara;

namespace {

TEST(AnalyticsPayload, EscapesWhatJsonRequires) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nbreak\ttab\r", "\"line\\nbreak\\ttab\\r\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1f", "\"\\u0001\\u001f\""},
        {"pt-BR \u00e7\u00e3o \U0001F50A", "\"pt-BR \u00e7\u00e3o \U0001F50A\""},  // UTF-8 unchanged
        {"</script>", "\"</script>\""},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonStringLiteral(c.text), c.json) << c.text;
}

TEST(AnalyticsPayload, CarriesAppEventAndParameters) {
    // The parameters go in as source, from, to but come out as from, source, to, so the output
    // lists keys alphabetically.
    EXPECT_EQ(analyticsPayloadJson("A-1", "listening.started", {{"source", "Both"}, {"from", "en"}, {"to", "pt-BR"}}),
              R"({"app":"A-1","event":"listening.started","parameters":{"from":"en","source":"Both","to":"pt-BR"}})");
    EXPECT_EQ(analyticsPayloadJson("A-1", "e\"v", {}), R"({"app":"A-1","event":"e\"v","parameters":{}})");
}

TEST(AnalyticsSettings, OnlyWebEndpointsAreUsed) {
    InMemoryPreferencesStore preferences;
    EXPECT_FALSE(analytics_settings::endpoint(preferences));
    EXPECT_EQ(analytics_settings::configuration(preferences).appIdentifier, "");

    preferences.setString(analytics_settings::kAppIdentifierKey, "0D3C9A0E-0000-4000-8000-000000000000");
    EXPECT_EQ(analytics_settings::configuration(preferences).appIdentifier, "0D3C9A0E-0000-4000-8000-000000000000");
    // Non-web schemes, an empty value and a host:port with no scheme all give no endpoint.
    for (const char* url : {"file:///tmp/x", "ftp://host/x", "gopher://x", "", "localhost:8080"}) {
        preferences.setString(analytics_settings::kEndpointKey, url);
        EXPECT_FALSE(analytics_settings::endpoint(preferences)) << url;
    }
    // Plain http to a loopback address is accepted as well as https, and the stored text comes
    // back unchanged.
    for (const char* url : {"http://127.0.0.1:9/e", "https://analytics.invalid/e"}) {
        preferences.setString(analytics_settings::kEndpointKey, url);
        EXPECT_EQ(analytics_settings::endpoint(preferences), url);
    }
}

}  // namespace
