// Main thread. Ovara's windows, as the program makes them, keep their order
// under a real window manager: the settings panel below the download panel,
// both above ordinary windows, and the caption pill, which the window manager
// does not stack, over them all; the settings panel steps down to the
// ordinary level while the updater's windows need to come over it.
#include "live_settings/LiveDesktopState.h"

#include <QWidget>
#include <algorithm>

#include "fakes/FakeDesktopPresses.h"
#include "fakes/FakeOverlayPlatform.h"
#include "linux/x11/X11DesktopWindows.h"
#include "ui/overlay/CaptionOverlay.h"
#include "ui/overlay/NotchPanelWindow.h"

#include "ui/downloads/LanguageDownloadView.h"
#include "ui/downloads/WindowLevels.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/settings/SettingsPanel.h"

namespace ovara::testing {
namespace {

using namespace std::chrono_literals;

class WindowOrderLive : public LiveDesktopState {
protected:
    void SetUp() override {
        LiveDesktopState::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        overlay = std::make_unique<ui::CaptionOverlay>(*live->state, live->queue, live->translation,
                                                       ui::OverlayDesktopServices{presses, activation, windows},
                                                       [] {}, [] {});
        ordinary = std::make_unique<QWidget>();
        ordinary->setWindowTitle(QStringLiteral("Editor"));
        ordinary->setGeometry(0, 0, 600, 400);
        settings = std::make_unique<ui::SettingsPanel>(*live->state, *frames, [] {}, &windows);
        download = std::make_unique<ui::LanguageDownloadView>(*frames, [] { return false; }, &windows);
    }
    void TearDown() override {
        download.reset();
        settings.reset();
        ordinary.reset();
        overlay.reset();
        LiveDesktopState::TearDown();
    }

    // Our windows and the ordinary one as the window manager stacks them, bottom first.
    std::vector<std::string> stacking() {
        const std::vector<std::pair<std::string, std::string>> named{{"Editor", "ordinary"},
                                                                     {"Ovara Settings", "settings"},
                                                                     {"Download Language", "download"},
                                                                     {"Welcome to Ovara", "onboarding"}};
        std::vector<std::string> order;
        for (const std::string& title : clientStacking(displayName())) {
            for (const auto& [windowTitle, name] : named) {
                if (title == windowTitle) order.push_back(name);
            }
        }
        return order;
    }
    // Waits for the window manager to settle on the expected order, the pill over it.
    void expectStacking(const std::vector<std::string>& expected, const char* after) {
        std::vector<std::string> seen;
        pollUntil([&] { return (seen = stacking()) == expected; }, 5s);
        EXPECT_EQ(seen, expected) << "after " << after;
        if (!caption().isVisible()) return;
        EXPECT_TRUE(pollUntil(
            [&] {
                const std::vector<unsigned long> order = viewableStacking(displayName());
                return !order.empty() && order.back() == caption().winId();
            },
            5s))
            << "the pill is not over every window after " << after;
    }
    ui::NotchPanelWindow& caption() const { return overlay->window(); }
    // The user activating a window, as a click would.
    void activate(const QWidget& window) {
        const std::string command =
            "DISPLAY=" + displayName() + " xdotool windowactivate --sync " + std::to_string(window.winId());
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    fakes::FakeDesktopPresses presses;
    fakes::FakeActiveApplicationMonitor activation;
    x11::X11DesktopWindows windows;
    std::unique_ptr<ui::CaptionOverlay> overlay;
    std::unique_ptr<QWidget> ordinary;
    std::unique_ptr<ui::SettingsPanel> settings;
    std::unique_ptr<ui::LanguageDownloadView> download;
};

TEST_F(WindowOrderLive, SettingsBelowDownloadAboveOrdinaryWindowsThePillOverAll) {
    overlay->show();
    ordinary->show();
    settings->showSettings();
    download->present();
    expectStacking({"ordinary", "settings", "download"}, "showing them");

    // Clicking the settings panel or the ordinary window, or the pill's window
    // coming back (it is hidden and shown without a compositor), keeps the order.
    activate(*settings->window());
    expectStacking({"ordinary", "settings", "download"}, "clicking the settings");
    activate(*ordinary);
    expectStacking({"ordinary", "settings", "download"}, "clicking the ordinary window");
    caption().hide();
    caption().show();
    expectStacking({"ordinary", "settings", "download"}, "the pill coming back");
}

TEST_F(WindowOrderLive, LoweredSettingsLetOrdinaryWindowsOverUntilRaisedAgain) {
    overlay->show();
    ordinary->show();
    settings->showSettings();
    expectStacking({"ordinary", "settings"}, "showing them");

    settings->setRaised(false);  // "Check for Updates…": the updater's windows may come over it
    activate(*ordinary);
    expectStacking({"settings", "ordinary"}, "lowering the settings");

    settings->setRaised(true);  // the update cycle finished
    expectStacking({"ordinary", "settings"}, "raising the settings again");
}

// The sound settings that onboarding opens are an ordinary window: coming to
// the front, it does not bury the onboarding window.
TEST_F(WindowOrderLive, OnboardingFloatsAboveOrdinaryWindows) {
    ui::OnboardingWindowController onboarding(*live->state, *frames, live->preferences, live->session.permissions,
                                              [] {});
    ordinary->show();
    expectStacking({"ordinary"}, "showing the ordinary window");
    onboarding.showOnboarding([] {});
    expectStacking({"ordinary", "onboarding"}, "showing onboarding");
    activate(*ordinary);
    // Activated, the ordinary window would be raised by now were it able to.
    std::vector<std::string> seen;
    pollUntil([&] { return (seen = stacking()) != std::vector<std::string>{"ordinary", "onboarding"}; }, 1s);
    EXPECT_EQ(seen, (std::vector<std::string>{"ordinary", "onboarding"}));
}

}  // namespace
}  // namespace ovara::testing
