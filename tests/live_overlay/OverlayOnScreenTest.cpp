// Main thread. The caption panel on Xvfb with openbox, with and without a
// compositor: where it sits, focus, clicks through the collapsed pill and
// around the open one, application switches and the context menu.
#include "live_overlay/LiveOverlayFixture.h"

#include <unistd.h>

#include <QMenu>
#include <functional>
#include <sstream>
#include <vector>

namespace ovara::testing {
namespace {

// Chooses whether each test in this suite runs with or without a compositor.
enum class Compositing { off, on };

class OverlayOnScreen : public LiveOverlayFixture, public ::testing::WithParamInterface<Compositing> {
protected:
    // Turns compositing on or off only after the base setup. The early return avoids touching a
    // desktop whose setup was skipped or failed fatally.
    void SetUp() override {
        LiveOverlayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        compositing(GetParam() == Compositing::on);
    }
    // The suffix keeps the screenshots of the two parameter runs apart, e.g. "collapsed-plain" and
    // "collapsed-composited".
    std::string shotName(const char* what) const {
        return std::string(what) + (GetParam() == Compositing::on ? "-composited" : "-plain");
    }
    // What the screen shows at one point, by its red value.
    int red(QPoint at) const { return qRed(desktop->grab({at, QSize(1, 1)}).pixel(0, 0)); }
};

TEST_P(OverlayOnScreen, PanelHangsAtTheTopCentreWithoutTakingTheFocus) {
    probeWindow(kUnderPanel);  // white, to show through around the pill
    // The terminal has the focus before the overlay appears; both checks below require it to keep
    // that focus.
    const XWindowId xterm = focusedTerminal();
    showOverlay();

    // On a screen kWidth wide, the 620 × 170 panel sits at y 0 with x = (kWidth − 620) / 2.
    EXPECT_EQ(desktop->geometry(panel()), QRect((PrivateDesktop::kWidth - 620) / 2, 0, 620, 170));
    EXPECT_EQ(desktop->activeWindow(), xterm);
    EXPECT_EQ(desktop->focusedClient(), xterm);
    // The panel window's pid must match this test process.
    EXPECT_EQ(desktop->windowPid(panel()), static_cast<unsigned long>(getpid())) << "the panel counts as ours";
    // Each of these window manager states must be set on the panel.
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        EXPECT_TRUE(desktop->hasNetState(panel(), state)) << state;
    }

    // The pill is black; around it the window below shows, not the panel's
    // empty black corners.
    const QPoint inPill = kPillCentre;
    // Both points lie inside the panel's rectangle but outside the collapsed pill: 160 right of
    // centre at y 10, and at the centre at y 120.
    const QPoint besidePill{PrivateDesktop::kWidth / 2 + 160, 10};
    const QPoint belowPill{PrivateDesktop::kWidth / 2, 120};
    // Red below 40 is taken as the black pill, above 200 as the white window below.
    EXPECT_TRUE(waitFor([&] { return red(inPill) < 40 && red(besidePill) > 200 && red(belowPill) > 200; }))
        << "pill " << red(inPill) << ", beside " << red(besidePill) << ", below " << red(belowPill);
    keepShot(shotName("collapsed").c_str());
}

TEST_P(OverlayOnScreen, ClickOnTheCollapsedPillStartsListeningAndReachesTheWindowBelow) {
    ProbeWindow& below = activeWindowUnderThePanel();
    showOverlay();

    ASSERT_TRUE(desktop->click(kPillCentre, 1));
    // One click must do two things: start listening and reach the window below, so the collapsed
    // pill reacts to the press yet passes it on.
    EXPECT_TRUE(waitFor([&] { return router->starts.size() == 1 && below.presses(1).size() == 1; }))
        << router->starts.size() << " starts, " << below.presses(1).size() << " presses below";
    EXPECT_EQ(app().pillState.peek(), PillState::listening);
    if (!below.presses(1).empty()) {
        // The window below recorded its press at the same point as the click.
        EXPECT_EQ(below.presses(1).front(), kPillCentre);
    }
    // Once open, the window stops ignoring the mouse so the pill can take its own clicks.
    EXPECT_FALSE(overlay->window().ignoresMouse()) << "the open pill takes the mouse";
    settleAnimations();
    keepShot(shotName("listening").c_str());
}

// One open state of the pill: how to enter it, the state shown, its width along the top edge, and
// points around it that must reach the window below.
struct OpenLook {
    const char* name;
    // Called after listening has started, so the listening look needs no change.
    std::function<void(AppState&)> enter;  // from listening
    PillState state;
    int width;  // along the top edge
    // Relative to the top centre: beside, below and in a bottom corner of the
    // pill, in its shadow and beyond it, all inside the panel's 620 × 170.
    std::vector<QPoint> around;
};

// Each look starts listening, enters its state, clicks every point around the pill, then checks
// that the pill still takes its own right click and tap.
TEST_P(OverlayOnScreen, OpenPillTakesOnlyItsOwnClicksTheRestReachTheWindowBelow) {
    ProbeWindow& below = activeWindowUnderThePanel();
    showOverlay();
    const QPoint topCentre(PrivateDesktop::kWidth / 2, 0);
    // 20 pixels below the pill centre, a point inside the open pill.
    const QPoint inPill = kPillCentre + QPoint(0, 20);
    const OpenLook looks[] = {
        {"listening", [](AppState&) {}, PillState::listening, 380,
         {{-260, 20}, {260, 20}, {0, 100}, {0, 150}, {-300, 160}, {-176, 68}, {186, 8}}},
        {"translating",
         [](AppState& state) {
             state.pillState = PillState::translating;
             state.currentTranslation = "The quick brown fox jumps over the lazy dog";
         },
         PillState::translating, 500, {{-290, 20}, {290, 20}, {0, 120}, {0, 160}, {-300, 160}, {-236, 94}, {246, 8}}},
    };
    for (const OpenLook& look : looks) {
        SCOPED_TRACE(look.name);
        queue.advance(seconds(1));  // the last stop has ended
        app().startListening();
        // Waits until the window has also stopped letting input through, so the clicks below meet
        // the open pill and not the collapsed one.
        ASSERT_TRUE(waitFor([&] {
            return app().pillState.peek() == PillState::listening && !overlay->window().letsInputThrough();
        }));
        look.enter(app());
        settleAnimations();
        ASSERT_EQ(pill().shownState(), look.state);
        // Near its edge along the top: the pill has grown to its width on screen.
        ASSERT_TRUE(waitFor([&] { return red(topCentre + QPoint(look.width / 2 - 12, 2)) < 40; }));
        keepShot(shotName((std::string("open-") + look.name).c_str()).c_str());

        // Collects every point whose click did not reach the window below within 2 s, so one
        // failure reports all swallowed points.
        std::ostringstream swallowed;
        for (const QPoint offset : look.around) {
            const QPoint at = topCentre + offset;
            const std::size_t before = below.presses(1).size();
            ASSERT_TRUE(desktop->click(at, 1));
            if (waitFor([&] { return below.presses(1).size() > before; }, std::chrono::seconds(2))) {
                EXPECT_EQ(below.presses(1).back(), at);
            } else {
                swallowed << " (" << at.x() << "," << at.y() << ")";
            }
        }
        EXPECT_TRUE(swallowed.str().empty()) << "the panel took the clicks at" << swallowed.str();
        // None of the clicks around the pill may stop listening.
        EXPECT_NE(app().pillState.peek(), PillState::collapsed) << "a click beside the pill stopped listening";

        // The pill itself still takes its clicks: the menu, then the tap that stops listening.
        const std::size_t before = below.presses(1).size() + below.presses(3).size();
        ASSERT_TRUE(desktop->click(inPill, 3));
        ASSERT_TRUE(waitFor([&] { return pill().openMenu() && pill().openMenu()->isVisible(); })) << "no menu";
        // Closes the menu first so the next left click reaches the pill rather than the menu.
        pill().openMenu()->close();
        ASSERT_TRUE(desktop->click(inPill, 1));
        EXPECT_TRUE(waitFor([&] { return app().pillState.peek() == PillState::collapsed; })) << "the tap was lost";
        // Pumps ten times so any late delivery to the window below would still be counted before
        // the check.
        for (int i = 0; i < 10; ++i) pump();
        EXPECT_EQ(below.presses(1).size() + below.presses(3).size(), before) << "the pill let its own clicks through";
    }
}

TEST_P(OverlayOnScreen, PanelVanishesWhileALanguageInstallsAndComesBackClickThrough) {
    ProbeWindow& below = activeWindowUnderThePanel();
    showOverlay();

    // While a language installs the pill is not drawn, so the white window below shows at its
    // centre.
    app().downloadingLanguage = SupportedLanguage::spanish;
    EXPECT_TRUE(waitFor([&] { return red(kPillCentre) > 200; })) << "the pill still shows";
    app().downloadingLanguage = std::nullopt;
    EXPECT_TRUE(waitFor([&] { return red(kPillCentre) < 40; })) << "the pill never came back";
    // Hiding and showing the pill leaves the window below active.
    EXPECT_EQ(desktop->activeWindow(), below.id());
    EXPECT_TRUE(desktop->hasNetState(panel(), "_NET_WM_STATE_SKIP_TASKBAR"));

    // After coming back, the collapsed pill still passes its click through while starting
    // listening.
    ASSERT_TRUE(desktop->click(kPillCentre, 1));
    EXPECT_TRUE(waitFor([&] { return router->starts.size() == 1 && below.presses(1).size() == 1; }))
        << router->starts.size() << " starts, " << below.presses(1).size() << " presses below";
}

TEST_P(OverlayOnScreen, ActivatingAnotherWindowWhileListeningStopsListening) {
    ProbeWindow& other = probeWindow({40, 300, 200, 100});
    const XWindowId xterm = focusedTerminal();
    // Another window is made active first, so the switch to the terminal below is a change of
    // active window.
    desktop->activate(other.id());
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == other.id(); }));
    showOverlay();
    app().startListening();
    ASSERT_TRUE(waitFor([&] { return app().pillState.peek() == PillState::listening; }));
    // Bringing the terminal forward must stop listening exactly once, collapse the pill and make
    // the window ignore the mouse again.
    ASSERT_TRUE(desktop->activate(xterm));
    EXPECT_TRUE(waitFor([&] { return app().pillState.peek() == PillState::collapsed; }));
    EXPECT_EQ(router->stopCount, 1);
    EXPECT_TRUE(overlay->window().ignoresMouse());
}

TEST_P(OverlayOnScreen, RightClickOnTheOpenPillOffersSettingsAndQuit) {
    showOverlay();
    app().startListening();
    ASSERT_TRUE(waitFor([&] { return app().pillState.peek() == PillState::listening; }));
    settleAnimations();

    // A right click 20 pixels below the pill centre, inside the open pill.
    ASSERT_TRUE(desktop->click(kPillCentre + QPoint(0, 20), 3));
    ASSERT_TRUE(waitFor([&] { return pill().openMenu() && pill().openMenu()->isVisible(); })) << "no menu";
    QMenu& menu = *pill().openMenu();
    // The menu offers exactly two actions, in the order Settings then Quit.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Settings"));
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("Quit"));
    EXPECT_TRUE(waitFor([&] { return desktop->isViewable(menu.winId()); }));
    // Dark like the pill: its background, left of the labels.
    const QRect item = menu.actionGeometry(menu.actions()[0]);
    // 3 pixels right of the first item's left edge at its vertical centre, mapped to screen
    // coordinates for the grab.
    const QPoint background = menu.mapToGlobal(QPoint(item.left() + 3, item.center().y()));
    EXPECT_TRUE(waitFor([&] { return red(background) < 80; })) << red(background);
    // The right click must leave listening running.
    EXPECT_EQ(app().pillState.peek(), PillState::listening) << "a right-click does not stop listening";
    keepShot(shotName("menu").c_str());

    // The menu works though the panel never takes the focus.
    const QPoint settings = menu.mapToGlobal(menu.actionGeometry(menu.actions()[0]).center());
    ASSERT_TRUE(desktop->click(settings, 1));
    // Clicking the Settings item's centre must raise settingsOpened to 1 and leave quits at 0.
    EXPECT_TRUE(waitFor([&] { return settingsOpened == 1; }));
    EXPECT_EQ(quits, 0);
}

INSTANTIATE_TEST_SUITE_P(Compositors, OverlayOnScreen, ::testing::Values(Compositing::off, Compositing::on),
                         [](const auto& info) {
                             // Names the two instances WithXcompmgr and WithoutCompositor after
                             // the parameter.
                             return info.param == Compositing::on ? std::string("WithXcompmgr")
                                                                  : std::string("WithoutCompositor");
                         });

}  // namespace
}  // namespace ovara::testing
