// Main thread. At QT_SCALE_FACTOR=2 on a 1920 × 1080 screen (960 × 540
// points) the settings panel and the onboarding window open whole on the
// screen under a real window manager, title bar included, and what does not
// fit scrolls into view: the settings' Quit button, onboarding's Continue.
// A program of its own: the scale factor holds for a whole Qt application.
#include "live_settings/LiveDesktopState.h"

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>

#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/settings/HotkeyRecorder.h"
#include "ui/settings/SettingsPanel.h"
#include "ui/settings/SettingsView.h"

namespace ovara::testing {
namespace {

using namespace std::chrono_literals;

class WindowsOnScreenLive : public LiveDesktopState {
protected:
    DesktopScreen screen() const override { return {"1920x1080x24", "2"}; }

    // Waits until the window manager has framed the window and it has
    // settled; the frame must then lie inside the screen.
    void expectWhollyOnScreen(QWidget& window, const char* name) {
        QScreen* shown = window.screen();
        ASSERT_NE(shown, nullptr);
        EXPECT_DOUBLE_EQ(shown->devicePixelRatio(), 2.0);
        const QRect area = shown->availableGeometry();
        EXPECT_EQ(area.size(), QSize(960, 540));
        pollUntil([&] { return window.frameGeometry() != window.geometry(); }, 5s);  // framed
        pollUntil([&] { return area.contains(window.frameGeometry()); }, 2s);
        EXPECT_GT(window.geometry().top(), window.frameGeometry().top()) << name << ": a title bar";
        EXPECT_TRUE(area.contains(window.frameGeometry()))
            << name << " at " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
            << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    }

    // Scrolls the area to its end: the widget then lies inside the window.
    void expectReachable(QWidget& window, QAbstractScrollArea& scroll, QWidget& widget, const char* name) {
        scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
        pollUntil([] { return false; }, 100ms);  // the scroll is drawn
        const QRect at(widget.mapTo(&window, QPoint(0, 0)), widget.size());
        EXPECT_TRUE(window.rect().contains(at)) << name << " at " << at.y() << " in a window " << window.height()
                                                << " high";
    }

    void keepShot(const char* name) {
        if (const char* dir = std::getenv("OVARA_SHOTS_DIR")) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(dir) + "/" + name + ".png");
        }
    }
};

TEST_F(WindowsOnScreenLive, SettingsPanelOpensWholeAndScrollsToItsFooter) {
    ui::SettingsPanel panel(*live->state, *frames, [] {});
    panel.showSettings();
    QWidget& window = *panel.window();
    expectWhollyOnScreen(window, "settings");
    keepShot("hidpi-settings");
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    expectReachable(window, *scroll, panel.view()->quitButton(), "Quit");
    keepShot("hidpi-settings-scrolled");

    // The longest shortcut moves its button under the title, shown in full
    // inside its card once the event loop has laid the view out again.
    live->state->hotkeyDisplayString = "Ctrl+Alt+Shift+Super+Keypad Enter";
    ui::HotkeyRecorder& recorder = panel.view()->hotkeyRecorder();
    QWidget& card = *recorder.parentWidget()->parentWidget();
    auto inCard = [&] { return card.rect().contains(QRect(recorder.mapTo(&card, QPoint(0, 0)), recorder.size())); };
    EXPECT_TRUE(pollUntil([&] { return recorder.width() > 200 && inCard(); }, 2s));
    expectReachable(window, *scroll, recorder, "the hotkey button");
    keepShot("hidpi-settings-long-hotkey");
}

TEST_F(WindowsOnScreenLive, OnboardingOpensWholeAndScrollsToContinue) {
    ui::OnboardingWindowController onboarding(*live->state, *frames, live->preferences, live->session.permissions,
                                              [] {});
    onboarding.showOnboarding([] {});
    QWidget& window = *onboarding.window();
    expectWhollyOnScreen(window, "onboarding");
    keepShot("hidpi-onboarding");
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    expectReachable(window, *scroll, onboarding.view()->continueButton(), "Continue");
    keepShot("hidpi-onboarding-scrolled");
}

}  // namespace
}  // namespace ovara::testing
