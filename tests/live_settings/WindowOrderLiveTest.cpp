// Main thread. Ovara's windows keep their order under a real window manager:
// caption pill below the settings panel below the download panel, all above
// ordinary windows; the settings panel steps down to the ordinary level while
// the updater's windows need to come over it.
#include "live_settings/LiveDesktopState.h"

#include <QWidget>
#include <algorithm>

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
        // The pill's window as the overlay makes it: an always-on-top tool window that takes no focus.
        caption = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                         Qt::WindowDoesNotAcceptFocus);
        caption->setAttribute(Qt::WA_ShowWithoutActivating);
        caption->setWindowTitle(QStringLiteral("Ovara"));
        caption->setGeometry(200, 0, 300, 80);
        ui::setWindowLevel(*caption, ui::WindowLevel::caption);
        ordinary = std::make_unique<QWidget>();
        ordinary->setWindowTitle(QStringLiteral("Editor"));
        ordinary->setGeometry(0, 0, 600, 400);
        settings = std::make_unique<ui::SettingsPanel>(*live->state, *frames);
        download = std::make_unique<ui::LanguageDownloadView>(*frames, [] { return false; });
    }
    void TearDown() override {
        download.reset();
        settings.reset();
        ordinary.reset();
        caption.reset();
        LiveDesktopState::TearDown();
    }

    // Our windows and the ordinary one as the window manager stacks them, bottom first.
    std::vector<std::string> stacking() {
        const std::vector<std::pair<std::string, std::string>> named{{"Ovara", "caption"},
                                                                     {"Editor", "ordinary"},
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
    // Waits for the window manager to settle on the expected order.
    void expectStacking(const std::vector<std::string>& expected, const char* after) {
        std::vector<std::string> seen;
        pollUntil([&] { return (seen = stacking()) == expected; }, 5s);
        EXPECT_EQ(seen, expected) << "after " << after;
    }
    // The user activating a window, as a click would.
    void activate(const QWidget& window) {
        const std::string command =
            "DISPLAY=" + displayName() + " xdotool windowactivate --sync " + std::to_string(window.winId());
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::unique_ptr<QWidget> caption;
    std::unique_ptr<QWidget> ordinary;
    std::unique_ptr<ui::SettingsPanel> settings;
    std::unique_ptr<ui::LanguageDownloadView> download;
};

TEST_F(WindowOrderLive, CaptionBelowSettingsBelowDownloadAllAboveOrdinaryWindows) {
    caption->show();
    ordinary->show();
    settings->showSettings();
    download->present();
    expectStacking({"ordinary", "caption", "settings", "download"}, "showing them");

    // Clicking the settings panel or the ordinary window, or the pill's window
    // coming back (it is hidden and shown without a compositor), keeps the order.
    activate(*settings->window());
    expectStacking({"ordinary", "caption", "settings", "download"}, "clicking the settings");
    activate(*ordinary);
    expectStacking({"ordinary", "caption", "settings", "download"}, "clicking the ordinary window");
    caption->hide();
    caption->show();
    expectStacking({"ordinary", "caption", "settings", "download"}, "the pill coming back");
}

TEST_F(WindowOrderLive, LoweredSettingsLetOrdinaryWindowsOverUntilRaisedAgain) {
    caption->show();
    ordinary->show();
    settings->showSettings();
    expectStacking({"ordinary", "caption", "settings"}, "showing them");

    settings->setRaised(false);  // "Check for Updates…": the updater's windows may come over it
    activate(*ordinary);
    expectStacking({"settings", "ordinary", "caption"}, "lowering the settings");

    settings->setRaised(true);  // the update cycle finished
    expectStacking({"ordinary", "caption", "settings"}, "raising the settings again");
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
