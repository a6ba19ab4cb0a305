// Main thread. On the screens of the table below (at QT_SCALE_FACTOR=2 on a
// 1920 × 1080 screen there are 960 × 540 points) the settings panel and the
// onboarding window open whole on the screen under a real window manager,
// title bar included, and what does not fit scrolls into view: the settings'
// Quit button, onboarding's Continue. The settings and the download panel
// keep clear of the open pill, which shows over every window.
// A program of its own: the scale factor holds for a whole Qt application,
// so the program runs once per screen, $OVARA_DESKTOP_SCREEN naming it.
#include "live_settings/LiveDesktopState.h"

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>
#include <cstring>

#include "fakes/FakeDesktopPresses.h"
#include "fakes/FakeOverlayPlatform.h"
#include "linux/x11/X11DesktopWindows.h"
#include "ui/downloads/LanguageDownloadView.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/OnboardingWindowController.h"
#include "ui/settings/HotkeyRecorder.h"
#include "ui/settings/SettingsPanel.h"
#include "ui/overlay/CaptionOverlay.h"
#include "ui/overlay/NotchPanelWindow.h"
#include "ui/overlay/PillGeometry.h"
#include "ui/overlay/PillView.h"
#include "ui/settings/SettingsView.h"

namespace ovara::testing {
namespace {

using namespace std::chrono_literals;

struct ScreenCase {
    const char* name;
    DesktopScreen screen;
    QSize points;
    double pixelRatio;
};

// A high-density screen and a common laptop's.
const ScreenCase kScreens[] = {
    {"hidpi", {"1920x1080x24", "2"}, {960, 540}, 2.0},
    {"laptop", {"1366x768x24", ""}, {1366, 768}, 1.0},
};

const ScreenCase& thisRun() {
    const char* name = std::getenv("OVARA_DESKTOP_SCREEN");
    for (const ScreenCase& screen : kScreens) {
        if (name && std::strcmp(name, screen.name) == 0) return screen;
    }
    return kScreens[0];
}

class WindowsOnScreenLive : public LiveDesktopState {
protected:
    DesktopScreen screen() const override { return thisRun().screen; }

    // Waits until the window manager has framed the window and it has
    // settled; the frame must then lie inside the screen.
    void expectWhollyOnScreen(QWidget& window, const char* name) {
        QScreen* shown = window.screen();
        ASSERT_NE(shown, nullptr);
        EXPECT_DOUBLE_EQ(shown->devicePixelRatio(), thisRun().pixelRatio);
        const QRect area = shown->availableGeometry();
        EXPECT_EQ(area.size(), thisRun().points);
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
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(dir) + "/" + thisRun().name + "-" +
                                                                 name + ".png");
        }
    }
};

struct OpenPill {
    const char* name;
    std::function<void(AppState&)> enter;
    PillState state;
};

TEST_F(WindowsOnScreenLive, SettingsAndDownloadPanelLieClearOfTheOpenPill) {
    fakes::FakeDesktopPresses presses;
    fakes::FakeActiveApplicationMonitor activation;
    x11::X11DesktopWindows windows;
    ui::CaptionOverlay overlay(*live->state, live->queue, live->translation,
                               ui::OverlayDesktopServices{presses, activation, windows}, [] {}, [] {});
    overlay.show();
    ui::SettingsPanel panel(*live->state, overlay.frames(), [] {}, &windows);
    panel.showSettings();
    ui::LanguageDownloadView download(overlay.frames(), [] { return false; }, &windows);
    download.present();
    expectWhollyOnScreen(*panel.window(), "settings");
    expectWhollyOnScreen(download, "the download panel");

    const OpenPill pills[] = {
        {"listening", [](AppState& state) { state.startListening(); }, PillState::listening},
        {"translating",
         [](AppState& state) {
             state.pillState = PillState::translating;
             state.currentTranslation = "The quick brown fox jumps over the lazy dog while the caption keeps growing";
         },
         PillState::translating},
    };
    for (const OpenPill& open : pills) {
        open.enter(*live->state);
        ui::NotchPanelWindow& window = overlay.window();
        const ui::PillSize size = ui::pillSize(open.state);
        QRect pill;
        EXPECT_TRUE(pollUntil(
            [&] {
                const QRect outline = window.pill().outline().boundingRect().toAlignedRect();
                pill = QRect(window.mapToGlobal(outline.topLeft()), outline.size());
                return std::abs(outline.width() - size.width) <= 1 && std::abs(outline.height() - size.height) <= 1;
            },
            3s))
            << open.name << ": the pill never opened";
        for (QWidget* shown : {panel.window(), static_cast<QWidget*>(&download)}) {
            const QRect frame = shown->frameGeometry();
            EXPECT_FALSE(frame.intersects(pill))
                << shown->windowTitle().toStdString() << " at y " << frame.top() << " under the " << open.name
                << " pill reaching y " << pill.bottom() + 1;
        }
        keepShot(open.name);
    }
}

TEST_F(WindowsOnScreenLive, SettingsPanelOpensWholeAndScrollsToItsFooter) {
    ui::SettingsPanel panel(*live->state, *frames, [] {});
    panel.showSettings();
    QWidget& window = *panel.window();
    expectWhollyOnScreen(window, "settings");
    keepShot("settings");
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    expectReachable(window, *scroll, panel.view()->quitButton(), "Quit");
    keepShot("settings-scrolled");

    // The longest shortcut moves its button under the title, shown in full
    // inside its card once the event loop has laid the view out again.
    live->state->hotkeyDisplayString = "Ctrl+Alt+Shift+Super+Keypad Enter";
    ui::HotkeyRecorder& recorder = panel.view()->hotkeyRecorder();
    QWidget& card = *recorder.parentWidget()->parentWidget();
    auto inCard = [&] { return card.rect().contains(QRect(recorder.mapTo(&card, QPoint(0, 0)), recorder.size())); };
    EXPECT_TRUE(pollUntil([&] { return recorder.width() > 200 && inCard(); }, 2s));
    expectReachable(window, *scroll, recorder, "the hotkey button");
    keepShot("settings-long-hotkey");
}

TEST_F(WindowsOnScreenLive, OnboardingOpensWholeAndScrollsToContinue) {
    ui::OnboardingWindowController onboarding(*live->state, *frames, live->preferences, live->session.permissions,
                                              [] {});
    onboarding.showOnboarding([] {});
    QWidget& window = *onboarding.window();
    expectWhollyOnScreen(window, "onboarding");
    keepShot("onboarding");
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    expectReachable(window, *scroll, onboarding.view()->continueButton(), "Continue");
    keepShot("onboarding-scrolled");
}

}  // namespace
}  // namespace ovara::testing
