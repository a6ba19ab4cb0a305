#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "linux/x11/ApplicationSwitches.h"

using ovara::x11::ApplicationSwitches;

namespace {

// A sequence of activations, "*" marking Ovara's own windows, and the ones that are news.
struct Case {
    const char* what;
    std::vector<std::string> activations;
    std::string news;
};

TEST(ApplicationSwitchesTest, OvarasOwnWindowsAreNoSwitchOfApplications) {
    const std::vector<Case> cases{
        {"a second window of the application in front", {"A", "A", "B", "B"}, "A B "},
        {"to settings and back", {"A", "*", "A"}, "A * "},
        {"to settings, the download panel and back", {"A", "*", "*", "A"}, "A * "},
        {"to settings, then another application", {"A", "*", "B"}, "A * B "},
        {"back and forth twice", {"A", "*", "A", "*", "A", "B", "*", "A"}, "A * * B * A "},
        {"Ovara first", {"*", "A", "*", "*", "A"}, "* A * "},
    };
    for (const Case& c : cases) {
        ApplicationSwitches switches;
        std::string news;
        for (const std::string& activation : c.activations) {
            if (switches.activated(activation == "*" ? "ovara" : activation, activation == "*")) news += activation + " ";
        }
        EXPECT_EQ(news, c.news) << c.what;
    }
}

}  // namespace
