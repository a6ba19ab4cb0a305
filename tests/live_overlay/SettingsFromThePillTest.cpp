// Main thread. Settings opened from the open pill's menu, as a user asks for
// them, with and without a compositor: they come over the focused full-screen
// window the user works in, and to the workspace the user is on when they
// were left open on another; working in them and going back to one's
// application is no switch of applications.
#include "live_overlay/LiveOverlayFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <algorithm>

#include "ui/settings/SettingsPanel.h"
#include "ui/settings/SettingsView.h"

namespace ovara::testing {
namespace {

class SettingsFromThePill : public LiveOverlayFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        LiveOverlayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        compositing(GetParam());
    }
    void TearDown() override {
        settings.reset();
        LiveOverlayFixture::TearDown();
    }

    // The overlay listening, its menu opening the settings as the program wires them.
    void showListeningOverlay() {
        showOverlay();
        settings = std::make_unique<ui::SettingsPanel>(app(), overlay->frames(), [] {}, &desktopWindows);
        app().openSettingsAction.set([this] { settings->showSettings(); });
        app().startListening();  // as the hotkey does: the focus stays where it is
        ASSERT_TRUE(waitFor([&] { return app().pillState.peek() == PillState::listening; }));
        settleAnimations();
    }
    // Right-click on the pill, then "Settings".
    void chooseSettingsFromTheMenu() {
        ASSERT_TRUE(desktop->click(kPillCentre + QPoint(0, 20), 3));
        ASSERT_TRUE(waitFor([&] { return pill().openMenu() && desktop->isViewable(pill().openMenu()->winId()); }))
            << "no menu";
        QMenu& menu = *pill().openMenu();
        ASSERT_TRUE(desktop->click(menu.mapToGlobal(menu.actionGeometry(menu.actions()[0]).center()), 1));
        ASSERT_TRUE(waitFor([&] { return settings->window() && desktop->isViewable(settings->window()->winId()); }))
            << "the settings never came on screen";
    }
    // Whether `upper` lies above `lower` in the window manager's stacking.
    bool stackedAbove(XWindowId upper, XWindowId lower) const {
        const std::vector<XWindowId> order = desktop->clientStacking();
        const auto up = std::find(order.begin(), order.end(), upper);
        const auto low = std::find(order.begin(), order.end(), lower);
        return up != order.end() && low != order.end() && up > low;
    }
    // The settings' title bar shows (openbox draws it blue, the terminal is white), left of the title.
    bool titleBarShows() const {
        const QWidget& window = *settings->window();
        const QPoint at(window.geometry().left() + 60, (window.frameGeometry().top() + window.geometry().top()) / 2);
        return qRed(desktop->grab({at, QSize(1, 1)}).pixel(0, 0)) < 230;
    }
    // Listening still, once the overlay has heard all the monitor read so far.
    bool stillListening() {
        EXPECT_TRUE(overlayCaughtUp()) << "the press on the bare desktop never came";
        return app().pillState.peek() != PillState::collapsed;
    }
    std::string shotName(const char* what) const {
        return std::string(what) + (GetParam() ? "-composited" : "-plain");
    }

    std::unique_ptr<ui::SettingsPanel> settings;
};

TEST_P(SettingsFromThePill, ComeOverAFocusedFullScreenWindowAndToTheCurrentWorkspace) {
    ASSERT_TRUE(desktop->xdotool({"set_desktop", "1"}));
    ASSERT_TRUE(waitFor([&] { return desktop->currentDesktop() == 1; }));
    const std::optional<XWindowId> xterm = startFocusedFullScreenTerminal();
    ASSERT_TRUE(xterm) << "no focused full-screen xterm";
    showListeningOverlay();

    ASSERT_NO_FATAL_FAILURE(chooseSettingsFromTheMenu());
    const XWindowId window = settings->window()->winId();
    EXPECT_TRUE(waitFor([&] { return stackedAbove(window, *xterm); }))
        << "the settings stay under the full-screen window";
    EXPECT_EQ(desktop->windowDesktop(window), 1ul);
    EXPECT_EQ(desktop->activeWindow(), window);
    EXPECT_TRUE(waitFor([&] { return titleBarShows(); })) << "the full-screen window covers the settings";
    keepShot(shotName("settings-over-full-screen").c_str());

    // Left open there, they come along to the workspace the user went to.
    ASSERT_TRUE(desktop->xdotool({"set_desktop", "0"}));
    ASSERT_TRUE(waitFor([&] { return desktop->currentDesktop() == 0; }));
    ASSERT_TRUE(waitFor([&] { return !desktop->isViewable(window); }));
    // The settings took the focus with them. Qt hears of that a while later
    // (it waits for the focus to come back first), then closes every open
    // menu: a right-click before then would lose its menu.
    ASSERT_TRUE(waitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationInactive; }));
    ASSERT_NO_FATAL_FAILURE(chooseSettingsFromTheMenu());
    EXPECT_EQ(settings->window()->winId(), window) << "the open settings are reused";
    EXPECT_TRUE(waitFor([&] { return desktop->windowDesktop(window) == 0ul; }));
    EXPECT_TRUE(waitFor([&] { return desktop->activeWindow() == window; }));
    EXPECT_TRUE(waitFor([&] { return titleBarShows(); }));
    keepShot(shotName("settings-brought-to-the-workspace").c_str());
}

TEST_P(SettingsFromThePill, WorkingInThemAndGoingBackIsNoSwitchOfApplications) {
    ProbeWindow& second = probeWindow({40, 300, 200, 120});
    const XWindowId xterm = focusedTerminal();
    ASSERT_NE(xterm, 0ul);
    showListeningOverlay();

    ASSERT_NO_FATAL_FAILURE(chooseSettingsFromTheMenu());
    QWidget& window = *settings->window();
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == window.winId(); }));
    EXPECT_TRUE(stillListening()) << "opening the settings";

    // A click on the panel's background, then a language picked from the menu.
    ASSERT_TRUE(desktop->click(window.mapToGlobal(QPoint(window.width() / 2, window.height() - 12)), 1));
    EXPECT_TRUE(stillListening()) << "a click in the settings";
    QComboBox& target = settings->view()->targetMenu();
    const int before = target.currentIndex();
    ASSERT_GT(target.count(), 1);
    ASSERT_TRUE(desktop->click(target.mapToGlobal(target.rect().center()), 1));
    ASSERT_TRUE(waitFor([&] { return target.view()->isVisible(); })) << "the menu did not open";
    ASSERT_TRUE(desktop->xdotool({"key", before + 1 < target.count() ? "Down" : "Up", "Return"}));
    EXPECT_TRUE(waitFor([&] { return target.currentIndex() != before && !target.view()->isVisible(); }));
    // A new pair restarts listening a moment later.
    settleAnimations();
    EXPECT_TRUE(waitFor([&] { return app().pillState.peek() != PillState::collapsed; }));
    EXPECT_TRUE(stillListening()) << "picking a language";

    // Closed with the title bar's button: the window manager hands the focus back.
    const QRect frame = window.frameGeometry();
    ASSERT_TRUE(desktop->click({frame.right() - 8, (frame.top() + window.geometry().top()) / 2}, 1));
    EXPECT_TRUE(waitFor([&] { return !settings->window(); })) << "the close button did not close them";
    EXPECT_TRUE(waitFor([&] { return desktop->activeWindow() == xterm; })) << "the focus went elsewhere";
    EXPECT_TRUE(stillListening()) << "closing the settings";
    ASSERT_TRUE(desktop->click(desktop->geometry(xterm).center(), 1));
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == xterm; }));
    EXPECT_TRUE(stillListening()) << "going back to the terminal";
    keepShot(shotName("listening-after-settings").c_str());

    // Another application coming forward stops listening.
    ASSERT_TRUE(desktop->click(desktop->geometry(second.id()).center(), 1));
    EXPECT_TRUE(waitFor([&] { return app().pillState.peek() == PillState::collapsed; }))
        << "a second application came forward";
}

INSTANTIATE_TEST_SUITE_P(Compositors, SettingsFromThePill, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithXcompmgr" : "WithoutCompositor"; });

}  // namespace
}  // namespace ovara::testing
