// Main thread. The caption panel among other windows on a real desktop, with
// and without a compositor: other workspaces, a window manager restart, a
// full-screen window, windows of one application, quick clicks, and windows
// that show nothing taking no clicks.
#include "live_overlay/LiveOverlayFixture.h"

#include <unistd.h>

#include "ui/common/FrameDriver.h"
#include "ui/downloads/LanguageDownloadView.h"

namespace ovara::testing {
namespace {

enum class Compositing { off, on };

class OverlayOnTheDesktop : public LiveOverlayFixture, public ::testing::WithParamInterface<Compositing> {
protected:
    void SetUp() override {
        LiveOverlayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        compositing(GetParam() == Compositing::on);
    }
    void TearDown() override {
        download.reset();
        LiveOverlayFixture::TearDown();
    }
    std::string shotName(const char* what) const {
        return std::string(what) + (GetParam() == Compositing::on ? "-composited" : "-plain");
    }
    int red(QPoint at) const { return qRed(desktop->grab({at, QSize(1, 1)}).pixel(0, 0)); }
    // The black pill shows at the top centre.
    bool pillShows() {
        return waitFor([&] { return desktop->isViewable(panel()) && red(kPillCentre) < 40; }, std::chrono::seconds(3));
    }
    bool listening() { return app().pillState.peek() != PillState::collapsed; }
    // Waits for listening to start, letting the virtual clock run past the
    // pause a start keeps after the last stop.
    bool startsListening() {
        return waitFor([&] {
            queue.advance(seconds(0.1));
            return listening();
        });
    }

    ui::FrameDriver frames{queue, std::chrono::microseconds(16'667)};
    std::unique_ptr<ui::LanguageDownloadView> download;
};

TEST_P(OverlayOnTheDesktop, PillShowsOnEveryWorkspaceAlsoAfterTheWindowManagerRestarts) {
    probeWindow({PrivateDesktop::kWidth / 2 - 350, 0, 700, 260});  // white, on the first workspace only
    showOverlay();
    EXPECT_EQ(desktop->windowDesktop(panel()), 0xFFFFFFFFul) << "on every desktop";
    EXPECT_TRUE(desktop->hasNetState(panel(), "_NET_WM_STATE_STICKY"));

    ASSERT_TRUE(desktop->xdotool({"set_desktop", "1"}));
    ASSERT_TRUE(waitFor([&] { return desktop->currentDesktop() == 1; }));
    EXPECT_TRUE(pillShows()) << "the pill is gone on the second workspace";
    keepShot(shotName("second-workspace").c_str());

    ASSERT_TRUE(desktop->restartWindowManager()) << "openbox did not restart";
    ASSERT_TRUE(desktop->xdotool({"set_desktop", "2"}));
    ASSERT_TRUE(waitFor([&] { return desktop->currentDesktop() == 2; }));
    EXPECT_TRUE(pillShows()) << "the pill is gone after the window manager restarted";
    EXPECT_EQ(desktop->windowDesktop(panel()), 0xFFFFFFFFul);

    // And it still works there.
    ASSERT_TRUE(desktop->click(kPillCentre, 1));
    EXPECT_TRUE(startsListening());
}

TEST_P(OverlayOnTheDesktop, PillStaysAboveAFullScreenWindow) {
    showOverlay();
    const std::optional<XWindowId> xterm = startFocusedFullScreenTerminal();
    ASSERT_TRUE(xterm) << "no full-screen xterm";
    ASSERT_EQ(desktop->geometry(*xterm).size(), QSize(PrivateDesktop::kWidth, PrivateDesktop::kHeight));
    // The terminal is white; the pill black over it.
    const QPoint beside{PrivateDesktop::kWidth / 2 + 160, 10};
    EXPECT_TRUE(waitFor([&] { return red(beside) > 200; })) << "the terminal never showed around the pill";
    EXPECT_TRUE(pillShows()) << "the full-screen window covers the pill";

    // Open, and with the terminal brought forward again, it stays over it.
    ASSERT_TRUE(desktop->click(kPillCentre, 1));
    ASSERT_TRUE(startsListening());
    settleAnimations();
    keepShot(shotName("over-full-screen-listening").c_str());
    app().stopListening();
    ASSERT_TRUE(desktop->activate(*xterm));
    settleAnimations();
    // Collapsed again: the terminal shows where the open pill was.
    EXPECT_TRUE(waitFor([&] { return red(kPillCentre + QPoint(0, 40)) > 200; }));
    EXPECT_TRUE(pillShows());
    keepShot(shotName("over-full-screen").c_str());

    // A restarted window manager stacks the terminal again, still under the pill.
    ASSERT_TRUE(desktop->restartWindowManager());
    ASSERT_TRUE(desktop->activate(*xterm));
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == *xterm; }));
    for (int i = 0; i < 10; ++i) pump();
    EXPECT_TRUE(pillShows()) << "the restarted window manager put the terminal over the pill";
}

TEST_P(OverlayOnTheDesktop, OnlyAnotherApplicationInFrontStopsListening) {
    const pid_t otherProcess = getppid();
    ProbeWindow& first = probeWindow({40, 300, 200, 100}, otherProcess);
    ProbeWindow& second = probeWindow({300, 300, 200, 100}, otherProcess);
    ProbeWindow& sameClass = probeWindow({40, 450, 200, 100});
    ProbeWindow& sameClassToo = probeWindow({300, 450, 200, 100});
    ProbeWindow& soundSettings = probeWindow({560, 300, 200, 100}, std::nullopt, "Pavucontrol");
    const XWindowId xterm = focusedTerminal();
    showOverlay();

    struct Step {
        const char* what;
        XWindowId comesForward;
        bool stillListening;
    };
    const Step steps[] = {
        {"another window of the same process", second.id(), true},
        {"a window of another application", sameClass.id(), false},
        {"another window of a class naming no process", sameClassToo.id(), true},
        {"the sound settings", soundSettings.id(), true},
        {"a terminal", xterm, false},
    };
    desktop->activate(first.id());
    ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == first.id(); }));
    queue.advance(seconds(1));
    pump();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!listening()) {
            queue.advance(seconds(1));  // the last stop has ended
            app().startListening();
            // With the virtual clock running: a start may wait out the pause after a stop.
            ASSERT_TRUE(startsListening());
        }
        const int stopsBefore = router->stopCount;
        ASSERT_TRUE(desktop->activate(step.comesForward));
        ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == step.comesForward; }));
        if (step.stillListening) {
            ASSERT_TRUE(overlayCaughtUp());
            EXPECT_TRUE(listening());
            EXPECT_EQ(router->stopCount, stopsBefore);
        } else {
            EXPECT_TRUE(waitFor([&] { return !listening(); }));
        }
    }
}

TEST_P(OverlayOnTheDesktop, AClickThroughTheCollapsedPillBringingItsWindowForwardIsNoSwitch) {
    // The click on the collapsed pill goes on to the window below, which the
    // window manager focuses when it did not have the focus. The activation
    // is held until the pill has opened, as a busy machine may deliver it.
    const XWindowId xterm = focusedTerminal();  // a third application
    // A sound settings program, whose coming forward stops nothing: brought
    // forward after the click, the window manager activates it after
    // anything it did for the click.
    ProbeWindow& marker = probeWindow({900, 500, 100, 100}, std::nullopt, "Pavucontrol");
    showOverlay();
    enum class Below { bareDesktop, focusedApplication, unfocusedApplication };
    struct Case {
        const char* what;
        Below below;
        const char* comesForward;
    };
    const Case cases[] = {
        {"the bare desktop below", Below::bareDesktop, "Pavucontrol "},
        {"the application in front below", Below::focusedApplication, "Pavucontrol "},
        {"another application below", Below::unfocusedApplication, "Below(by the press) Pavucontrol "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeWindow* below = nullptr;
        if (c.below != Below::bareDesktop) below = &probeWindow(kUnderPanel, std::nullopt, "Below");
        const XWindowId front = c.below == Below::focusedApplication ? below->id() : xterm;
        ASSERT_TRUE(desktop->activate(front));
        ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == front; }));
        ASSERT_TRUE(overlayCaughtUp());
        queue.advance(seconds(1));  // the last stop has ended

        news->hold();
        const std::size_t pressesBefore = news->presses.size();
        ASSERT_TRUE(desktop->click(kPillCentre, 1));
        ASSERT_TRUE(startsListening());
        if (c.below == Below::unfocusedApplication) {
            ASSERT_TRUE(waitFor([&] { return !news->held().empty(); })) << "the window below never came forward";
        }
        ASSERT_TRUE(desktop->activate(marker.id()));
        ASSERT_TRUE(waitFor([&] { return !news->held().empty() && news->held().back().identifier == "Pavucontrol"; }));
        std::string heard;
        for (const ActivatedApplication& a : news->held()) {
            heard += a.identifier;
            if (a.broughtForwardByPress && a.broughtForwardByPress == news->presses.at(pressesBefore).serverTime) {
                heard += "(by the press)";
            }
            heard += " ";
        }
        EXPECT_EQ(heard, c.comesForward);
        news->release();
        pump();
        EXPECT_TRUE(listening()) << "stopped by " << heard;
        if (below) {
            EXPECT_EQ(below->presses(1).size(), 1u) << "the click did not reach the window below";
        }

        // Any other application coming forward still stops listening.
        ASSERT_TRUE(desktop->click(desktop->geometry(xterm).center(), 1));
        EXPECT_TRUE(waitFor([&] { return !listening(); })) << "the third application came forward";
        if (below) probes.pop_back();
    }
}

TEST_P(OverlayOnTheDesktop, QuickClicksOnTheOpenPillEachStopListeningOnce) {
    activeWindowUnderThePanel();
    showOverlay();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        queue.advance(seconds(1));  // the last stop has ended
        app().startListening();
        ASSERT_TRUE(waitFor([&] { return listening() && !overlay->window().letsInputThrough(); }));
        settleAnimations();
        const std::size_t startsBefore = router->starts.size();
        ASSERT_TRUE(desktop->click(kPillCentre + QPoint(0, 20), 1));
        ASSERT_TRUE(waitFor([&] { return !listening(); }));
        // Qt's path of the click has arrived (its release stopped listening); the desktop's by now too.
        ASSERT_TRUE(overlayCaughtUp());
        EXPECT_FALSE(listening() || app().startingToListen()) << "the same click started listening again";
        EXPECT_EQ(router->starts.size(), startsBefore);
    }
}

TEST_P(OverlayOnTheDesktop, InvisibleWindowsLetClicksThroughAndTakeThemBackWhenShown) {
    ProbeWindow& below = activeWindowUnderThePanel();
    showOverlay();
    app().startListening();
    ASSERT_TRUE(waitFor([&] { return listening(); }));
    settleAnimations();

    // The open pill goes invisible while a language installs.
    app().downloadingLanguage = SupportedLanguage::spanish;
    EXPECT_TRUE(waitFor([&] { return red(kPillCentre) > 200; })) << "the pill still shows";
    const QPoint inPill = kPillCentre + QPoint(0, 20);
    ASSERT_TRUE(desktop->click(inPill, 1));
    EXPECT_TRUE(waitFor([&] { return below.presses(1).size() == 1; })) << "the invisible pill took the click";
    EXPECT_TRUE(listening()) << "a click on nothing stopped listening";

    app().downloadingLanguage = std::nullopt;
    ASSERT_TRUE(waitFor([&] { return red(kPillCentre) < 40; })) << "the pill never came back";
    ASSERT_TRUE(desktop->click(inPill, 1));
    EXPECT_TRUE(waitFor([&] { return !listening(); })) << "the pill shown again takes the click";
    for (int i = 0; i < 10; ++i) pump();
    EXPECT_EQ(below.presses(1).size(), 1u);
}

TEST_P(OverlayOnTheDesktop, OnlyThePillCastsAShadowNotThePanelAroundIt) {
    probeWindow(kUnderPanel);  // white
    desktopMonitor = std::make_unique<x11::X11DesktopMonitor>(queue);
    overlay = std::make_unique<ui::CaptionOverlay>(
        app(), queue, services, ui::OverlayDesktopServices{*desktopMonitor, *desktopMonitor, desktopWindows}, [] {},
        [] {});
    overlay->window().winId();
    if (GetParam() == Compositing::on) {
        // A window's shadow shows once xcompmgr has caught up with the panel's creation.
        const QRect probe = desktop->geometry(probeWindow({200, PrivateDesktop::kHeight - 200, 100, 100}).id());
        const QPoint shadowed(probe.left() - 6, probe.center().y()), bare(probe.left() - 60, probe.center().y());
        ASSERT_TRUE(waitFor([&] { return red(shadowed) < red(bare) - 8; })) << "xcompmgr drew no shadows";
    }
    // A window made after the panel's, so above it: raising the panel while
    // it is unmapped is a real restack, which is when xcompmgr gives it a
    // shadow of its whole rectangle.
    QWidget later;
    later.winId();
    RootWatch watch(*desktop);
    overlay->show();
    ASSERT_TRUE(waitFor([&] { return desktop->isViewable(panel()); }));
    settleAnimations();
    watch.pump();
    // Other compositors may keep such a shadow too: first mapped, then restacked.
    const auto changes = watch.changes(panel());
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), RootWatch::Change::mapped) << "restacked before it was mapped";
    const QRect frame = desktop->geometry(panel());
    // Inside the panel's rectangle, beyond the pill's own soft shadow.
    const QPoint outside[] = {frame.topLeft() + QPoint(4, 4), frame.topRight() + QPoint(-4, 4),
                              frame.bottomLeft() + QPoint(4, -4), frame.bottomRight() + QPoint(-4, -4),
                              {frame.center().x(), frame.bottom() - 4}};
    for (const QPoint at : outside) {
        QRgb colour = 0;
        EXPECT_TRUE(waitFor([&] { return (colour = desktop->grab({at, QSize(1, 1)}).pixel(0, 0)) == qRgb(255, 255, 255); },
                            std::chrono::seconds(2)))
            << "at " << at.x() << "," << at.y() << ": " << qRed(colour) << "," << qGreen(colour) << "," << qBlue(colour);
    }
    keepShot(shotName("panel-shadow").c_str());
}

TEST_P(OverlayOnTheDesktop, FadedDownloadPanelLetsClicksThroughToTheWindowBelowFrameAndAll) {
    const QRect centre(PrivateDesktop::kWidth / 2 - 200, PrivateDesktop::kHeight / 2 - 150, 400, 300);
    ProbeWindow& below = probeWindow(centre);
    download = std::make_unique<ui::LanguageDownloadView>(
        frames, [this] { return desktopWindows.compositorRunning(); }, &desktopWindows);
    download->present();
    ASSERT_TRUE(waitFor([&] { return desktop->isViewable(download->winId()); }));
    settleAnimations();
    const QRect panel = desktop->geometry(download->winId());
    // The window manager's title bar sits just above the panel.
    const QPoint middle = panel.center(), titleBar(panel.center().x(), panel.top() - 8);
    keepShot(shotName("download-shown").c_str());
    // Move and close: no minimising, maximising or resizing offered.
    constexpr unsigned long kMove = 1ul << 2, kClose = 1ul << 5;
    EXPECT_EQ(desktop->motifFunctions(download->winId()), kMove | kClose);

    download->fadeOut();
    settleAnimations();
    ASSERT_TRUE(desktop->click(middle, 1));
    EXPECT_TRUE(waitFor([&] { return below.presses(1).size() == 1; })) << "the faded panel took the click";
    ASSERT_TRUE(desktop->click(titleBar, 1));
    EXPECT_TRUE(waitFor([&] { return below.presses(1).size() == 2; })) << "the faded panel's title bar took the click";

    download->present();
    settleAnimations();
    ASSERT_TRUE(waitFor([&] { return desktop->isViewable(download->winId()); }));
    EXPECT_EQ(desktop->motifFunctions(download->winId()), kMove | kClose) << "shown again";
    ASSERT_TRUE(desktop->click(middle, 1));
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_EQ(below.presses(1).size(), 2u) << "shown again, the panel takes its clicks";
}

INSTANTIATE_TEST_SUITE_P(Compositors, OverlayOnTheDesktop, ::testing::Values(Compositing::off, Compositing::on),
                         [](const auto& info) {
                             return info.param == Compositing::on ? std::string("WithXcompmgr")
                                                                  : std::string("WithoutCompositor");
                         });

}  // namespace
}  // namespace ovara::testing
