// Main thread, on the virtual clock; no window is involved.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/AppStateFixture.h"
#include "fakes/FakeOverlayPlatform.h"
#include "ui/overlay/NotchPanelController.h"
#include "ui/overlay/PillGeometry.h"

namespace ovara::ui {
namespace {

// Off the origin, so a zone measured from 0 shows.
constexpr ScreenRect kScreen{100, 40, 1920, 1080};
// 100 + 1920 / 2 = 1060, the screen's horizontal centre, where the pill is placed.
constexpr double kMidX = kScreen.x + kScreen.width / 2;

// The fixture builds the app state, then the controller wired to the fake panel, mouse, screen and
// activation monitors. The controller is held by a unique_ptr so a test can destroy it early.
class NotchPanelControllerTest : public ovara::testing::AppStateFixture {
protected:
    fakes::FakeOverlayPanel panel;
    fakes::FakeMouseMonitor mouse;
    fakes::FakeScreenMonitor screens;
    fakes::FakeActiveApplicationMonitor activation;
    int settingsOpened = 0;
    std::unique_ptr<NotchPanelController> controller;

    NotchPanelControllerTest() {
        // The screen is set before the controller exists, so its first placement already uses
        // kScreen.
        screens.screen = kScreen;
        makeState();
        controller = std::make_unique<NotchPanelController>(
            app(), queue, NotchPanelController::Platform{panel, mouse, screens, activation}, [this] { ++settingsOpened; });
    }
    // Each start of listening is recorded by the router, so its count is the number of starts.
    std::size_t starts() const { return router->starts.size(); }
    void setPill(PillState state) {
        app().pillState.set(state);
        // Settling runs the work that the state change queued.
        settle();
    }
    // This point lies 10 below the screen's top on the centre line, inside the zone of every pill
    // state.
    static constexpr ScreenPoint pillCentre() { return {kMidX, kScreen.y + 10}; }
    // Lets a start begun a moment ago open the pill.
    void afterAMoment() {
        queue.advance(seconds(0.1));
        settle();
    }
    // The pill once `application` has come forward.
    PillState afterActivation(const ActivatedApplication& application) {
        activation.activate(application);
        settle();
        return app().pillState.peek();
    }
};

TEST_F(NotchPanelControllerTest, ClickZoneIsThePillGrownByTwelveOnEverySide) {
    for (PillState state : {PillState::collapsed, PillState::listening, PillState::translating}) {
        app().pillState.set(state);
        const PillSize size = pillSize(state);
        // The expected zone is the pill's size for this state, centred on kMidX and flush with the
        // screen's top, grown by 12 on each side.
        const double left = kMidX - size.width / 2 - 12, right = kMidX + size.width / 2 + 12;
        const double top = kScreen.y - 12, bottom = kScreen.y + size.height + 12;
        struct Probe {
            ScreenPoint point;
            bool inside;
        };
        // Each pair probes half a point inside and half a point outside one edge, so a margin off
        // by even one point fails.
        const Probe probes[] = {
            {{left + 0.5, kScreen.y + 5}, true},   {{left - 0.5, kScreen.y + 5}, false},
            {{right - 0.5, kScreen.y + 5}, true},  {{right + 0.5, kScreen.y + 5}, false},
            {{kMidX, bottom - 0.5}, true},         {{kMidX, bottom + 0.5}, false},
            {{kMidX, top + 0.5}, true},            {{kMidX, top - 0.5}, false},
        };
        for (const Probe& p : probes) {
            EXPECT_EQ(controller->isInPillZone(p.point), p.inside)
                << static_cast<int>(state) << " at " << p.point.x << "," << p.point.y;
        }
    }
    screens.screen.reset();
    EXPECT_FALSE(controller->isInPillZone(pillCentre())) << "no screen, no zone";
}

TEST_F(NotchPanelControllerTest, PressesOnTheCollapsedPillStartListening) {
    mouse.pressElsewhere({kMidX + 200, kScreen.y + 5});  // beside the zone
    // A press far below the zone, though on our window, is not consumed.
    EXPECT_FALSE(mouse.pressOnOurWindow({kMidX, kScreen.y + 200}));
    settle();
    EXPECT_EQ(starts(), 0u);

    mouse.pressElsewhere(pillCentre());
    EXPECT_EQ(starts(), 0u) << "started from the queue, not inside the monitor";
    settle();
    EXPECT_EQ(starts(), 1u);

    app().stopListening();
    setPill(PillState::collapsed);
    // A second passes before the next press, as in the later tests, so the last stop has ended.
    queue.advance(seconds(1));
    EXPECT_TRUE(mouse.pressOnOurWindow(pillCentre())) << "a press on our own window is consumed";
    settle();
    EXPECT_EQ(starts(), 2u);
}

TEST_F(NotchPanelControllerTest, AnOpenPillIgnoresTheMonitors) {
    setPill(PillState::listening);
    mouse.pressElsewhere(pillCentre());
    EXPECT_FALSE(mouse.pressOnOurWindow(pillCentre())) << "the pill view gets the press";
    settle();
    EXPECT_EQ(starts(), 0u);
}

TEST_F(NotchPanelControllerTest, OtherApplicationsStopListeningExceptOursAndSettings) {
    struct Case {
        PillState pill;
        ActivatedApplication application;
        bool stops;
        bool refreshes;
    };
    // Settings and audio-control classes keep an open pill listening. Our own application keeps it
    // too and also refreshes the installed languages. Any other class, an empty one included,
    // collapses an open pill. A collapsed pill stays collapsed, yet our application still
    // refreshes.
    const Case cases[] = {
        {PillState::listening, {"XTerm", false, {}}, true, false},
        {PillState::translating, {"", false, {}}, true, false},  // no class at all
        {PillState::listening, {"Gnome-control-center", false, {}}, false, false},
        {PillState::translating, {"systemsettings", false, {}}, false, false},
        {PillState::listening, {"Xfce4-settings-manager", false, {}}, false, false},
        {PillState::listening, {"Pavucontrol", false, {}}, false, false},
        {PillState::translating, {"org.pulseaudio.pavucontrol", false, {}}, false, false},
        {PillState::listening, {"pavucontrol-qt", false, {}}, false, false},
        {PillState::listening, {"kcmshell6", false, {}}, false, false},
        {PillState::listening, {"ovara", true, {}}, false, true},
        {PillState::collapsed, {"XTerm", false, {}}, false, false},
        {PillState::collapsed, {"ovara", true, {}}, false, true},
    };
    for (const Case& c : cases) {
        setPill(c.pill);
        // The list is cleared for each case, so back() reports this activation's change only.
        panel.ignoresMouse.clear();
        const std::int64_t refreshesBefore = installedRefreshes();
        activation.activate(c.application);
        settle();
        SCOPED_TRACE(c.application.identifier);
        // The pill is collapsed afterwards exactly when the activation stopped listening or the
        // pill was already collapsed.
        EXPECT_EQ(app().pillState.peek() == PillState::collapsed, c.stops || c.pill == PillState::collapsed);
        if (c.stops) {
            ASSERT_FALSE(panel.ignoresMouse.empty());
            EXPECT_TRUE(panel.ignoresMouse.back()) << "clicks pass through at once";
        }
        EXPECT_EQ(installedRefreshes() > refreshesBefore, c.refreshes);
    }
}

TEST_F(NotchPanelControllerTest, TheApplicationTheStartingPressBroughtForwardIsTheOneInFront) {
    // The press on the collapsed pill reaches the window below too; when that
    // window did not have the focus, the window manager brings it forward for
    // that press, which the activation names.
    enum class Tie { startingPress, none, laterPress, earlierPress };
    struct Case {
        const char* what;
        const char* application;
        Tie tie;
        bool stops;
    };
    const Case cases[] = {
        {"the application below, brought forward by the press", "XTerm", Tie::startingPress, false},
        {"the application that had the focus", "Firefox", Tie::none, true},
        {"a third application", "Gimp", Tie::none, true},
        {"an application a later press brought forward", "XTerm", Tie::laterPress, true},
        {"an application the press of the session before brought forward", "XTerm", Tie::earlierPress, true},
    };
    // Each case's press is kept here so the next case can name it as the press of the session
    // before.
    std::optional<std::uint32_t> pressBefore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        queue.advance(seconds(1));  // the last stop has ended
        const std::uint32_t press = mouse.pressElsewhere(pillCentre());
        afterAMoment();
        ASSERT_EQ(app().pillState.peek(), PillState::listening);
        std::optional<std::uint32_t> tie;
        if (c.tie == Tie::startingPress) tie = press;
        // This second press lands away from the zone, and its id is the one the activation names.
        if (c.tie == Tie::laterPress) tie = mouse.pressElsewhere({kMidX + 400, kScreen.y + 300});  // on another window
        if (c.tie == Tie::earlierPress) tie = pressBefore;
        EXPECT_EQ(afterActivation({c.application, false, tie}) == PillState::collapsed, c.stops);
        if (!c.stops) {
            // From then on it is the application in front: any other coming
            // forward stops listening, the one that had the focus before included.
            EXPECT_EQ(afterActivation({"Firefox", false, std::nullopt}), PillState::collapsed)
                << "the application that had the focus";
        }
        // Kept for the next case's earlierPress.
        pressBefore = press;
    }
}

TEST_F(NotchPanelControllerTest, TheStartingPressCountsOnlyUntilItsSessionIsOver) {
    struct Case {
        const char* what;
        bool startFails;
    };
    for (const Case& c : {Case{"stopped", false}, Case{"a start that failed", true}}) {
        SCOPED_TRACE(c.what);
        queue.advance(seconds(1));
        // A failing start leaves the pill collapsed, which ends that press's session as a stop
        // would.
        if (c.startFails) router->startFailure = Error{"MicrophoneCaptureError", 0, "No audio input device."};
        const std::uint32_t press = mouse.pressElsewhere(pillCentre());
        afterAMoment();
        // The failure is cleared so the hotkey start below succeeds.
        router->startFailure.reset();
        if (!c.startFails) app().stopListening();
        ASSERT_EQ(app().pillState.peek(), PillState::collapsed);
        // A session the hotkey starts: the window that press went to comes forward only now.
        queue.advance(seconds(1));
        app().startListening();
        afterAMoment();
        ASSERT_EQ(app().pillState.peek(), PillState::listening);
        // The old press's activation now arrives during a later session and must stop it.
        EXPECT_EQ(afterActivation({"XTerm", false, press}), PillState::collapsed);
    }

    // Two quick presses before the pill opens: the first one started it.
    queue.advance(seconds(1));
    const std::uint32_t first = mouse.pressElsewhere(pillCentre());
    // Settling after the first press queues its start; the second press comes before the pill
    // opens, and an activation naming the first keeps listening.
    settle();
    mouse.pressElsewhere(pillCentre());
    afterAMoment();
    ASSERT_EQ(app().pillState.peek(), PillState::listening);
    EXPECT_EQ(afterActivation({"XTerm", false, first}), PillState::listening);
}

TEST_F(NotchPanelControllerTest, MouseHandlingFollowsOnlyChangesOfThePillState) {
    setPill(PillState::collapsed);
    EXPECT_TRUE(panel.ignoresMouse.empty()) << "collapsed from the start: nothing to change";
    setPill(PillState::listening);
    setPill(PillState::listening);
    setPill(PillState::translating);
    setPill(PillState::collapsed);
    // Only real changes are recorded: false for listening, false for translating, true for
    // collapsed. The repeated listening and the initial collapsed add nothing.
    EXPECT_EQ(panel.ignoresMouse, (std::vector<bool>{false, false, true}));
}

TEST_F(NotchPanelControllerTest, ScreenBurstPlacesThePanelOnceHalfASecondAfterTheLastChange) {
    ASSERT_EQ(panel.frames.size(), 1u);
    // The 620 by 170 panel is centred at kMidX, so x = 1060 - 310 = 750, flush with the screen's
    // top.
    EXPECT_EQ(panel.frames[0], (ScreenRect{kMidX - 310, kScreen.y, 620, 170}));

    const ScreenRect wide{0, 0, 2560, 1440};
    screens.change(ScreenRect{0, 0, 1280, 800});
    queue.advance(seconds(0.3));
    screens.change(wide);
    // The timer restarts at each change, so at 0.49 s after the second change nothing is placed
    // yet. At 0.51 s the wide screen gives x = 2560 / 2 - 310 = 970.
    queue.advance(seconds(0.49));
    EXPECT_EQ(panel.frames.size(), 1u);
    queue.advance(seconds(0.02));
    ASSERT_EQ(panel.frames.size(), 2u);
    EXPECT_EQ(panel.frames[1], (ScreenRect{1280 - 310, 0, 620, 170}));

    screens.change(std::nullopt);  // no screen: the panel stays put
    queue.advance(seconds(1));
    EXPECT_EQ(panel.frames.size(), 2u);
}

TEST_F(NotchPanelControllerTest, PanelIsInvisibleWhileALanguageInstallsYetItsZoneStillStarts) {
    // The first download sets alpha 0. Switching to another language still installing adds no
    // change, and the end of installing restores alpha 1.
    app().downloadingLanguage.set(SupportedLanguage::german);
    settle();
    app().downloadingLanguage.set(SupportedLanguage::french);  // still installing: no change
    settle();
    EXPECT_EQ(panel.alphas, (std::vector<double>{0.0}));
    // While the panel is invisible, a press in the zone still starts listening.
    mouse.pressElsewhere(pillCentre());
    settle();
    EXPECT_EQ(starts(), 1u);
    app().downloadingLanguage.set(std::nullopt);
    settle();
    EXPECT_EQ(panel.alphas, (std::vector<double>{0.0, 1.0}));
}

TEST_F(NotchPanelControllerTest, SettingsActionAndMonitorsEndWithTheController) {
    // The action is a stored callable; calling it reaches the controller's settings callback.
    app().openSettingsAction.get()();
    EXPECT_EQ(settingsOpened, 1);
    ASSERT_TRUE(mouse.hasMonitors());
    mouse.pressElsewhere(pillCentre());  // a start posted just before the end
    // Destroying the controller removes the mouse monitors and drops the start already posted, and
    // settings calls no longer reach the callback.
    controller.reset();
    EXPECT_FALSE(mouse.hasMonitors());
    app().openSettingsAction.get()();
    settle();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(starts(), 0u);
    // Screen and activation events after the end arrive with no controller to receive them; the
    // test has no expectations for them.
    screens.change(kScreen);
    activation.activate({"XTerm", false, {}});
    queue.advance(seconds(1));
}

}  // namespace
}  // namespace ovara::ui
