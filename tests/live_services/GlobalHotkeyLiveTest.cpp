/*
 * Runs the X11 hotkey service and HotkeyManager against a private X server started for each test,
 * typing keys into it with xdotool and counting the listening starts and stops the manager
 * triggers. The fixture's session callbacks move `pill` between collapsed and listening and count
 * each change. Results arrive only while the test pumps the main queue, so each check waits on the
 * queue with a time limit. One further test runs the service with no reachable display at all.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/HotkeyManager.h"
#include "live_services/PrivateXServer.h"
#include "live_services/X11KeyHolder.h"
#include "live_services/X11Keyboard.h"
#include "runtime/RealtimeMainQueue.h"
#include "linux/x11/X11DesktopMonitor.h"
#include "linux/x11/X11GlobalHotkeyService.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace std::chrono_literals;

namespace {

class GlobalHotkeyLiveThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        OVARA_REQUIRE_LIVE_SERVICES();
        display = std::make_unique<ovara::testing::PrivateXServer>();
        ASSERT_TRUE(display->isRunning());
        service = std::make_unique<x11::X11GlobalHotkeyService>(queue, display->name());
        ASSERT_TRUE(service->isConnected());
        // The session reads the pill state and provides start and stop; each of these records its
        // call and moves pill to the state that the next read returns.
        manager = std::make_unique<HotkeyManager>(
            *service, HotkeyManager::Session{[this] { return pill; },
                                             [this] {
                                                 ++starts;
                                                 pill = PillState::listening;
                                             },
                                             [this] {
                                                 ++stops;
                                                 pill = PillState::collapsed;
                                             }});
    }
    void TearDown() override {
        // Torn down in reverse order of building: the manager is built on the service, and the
        // service is connected to the display.
        manager.reset();
        service.reset();
        display.reset();
    }
    // Types keys on the display the way a user would, through XTEST.
    void typeKeys(const std::string& keys) {
        const std::string command = "DISPLAY=" + display->name() + " xdotool key --clearmodifiers " + keys;
        // A failing command ends only this helper, not the test; the caller's following waits then
        // time out.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    int toggles() const { return starts + stops; }
    bool waitForToggles(int n) {
        // Waits up to 5 seconds for at least n toggles; callers that need exactly n pump the queue
        // once more and compare.
        return queue.runUntil([&] { return toggles() >= n; }, 5s);
    }

    // Each test has a display of its own: grabs and typed keys are global to a display.
    std::unique_ptr<ovara::testing::PrivateXServer> display;
    RealtimeMainQueue queue;
    std::unique_ptr<x11::X11GlobalHotkeyService> service;
    std::unique_ptr<HotkeyManager> manager;
    PillState pill = PillState::collapsed;
    int starts = 0;
    int stops = 0;
};

TEST_F(GlobalHotkeyLiveThreaded, OptionTTogglesListeningFromAnyWindow) {
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());

    typeKeys("alt+t");
    ASSERT_TRUE(waitForToggles(1));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(pill, PillState::listening);

    typeKeys("alt+t");
    ASSERT_TRUE(waitForToggles(2));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(pill, PillState::collapsed);
}

// Xlib's default on a broken connection is exit() on the thread that noticed,
// while the rest of the program runs on: this test process would end here.
TEST_F(GlobalHotkeyLiveThreaded, ALostDisplayIsReportedOnTheMainQueueAndEndsNothing) {
    x11::X11DesktopMonitor monitor(queue, display->name());
    ASSERT_TRUE(monitor.isConnected());
    int lost = 0;
    service->setDisplayLostHandler([&] { ++lost; });
    ASSERT_TRUE(manager->registerHotkey(ShortcutKey::t, ModifierFlags::option()));

    // Killing the server breaks both connections, the service's and the monitor's.
    display->kill();
    ASSERT_TRUE(queue.runUntil([&] { return lost > 0; }, 5s)) << "the loss reaches the main queue";
    EXPECT_FALSE(service->isConnected());
    // With the display gone, registering a new combination fails.
    EXPECT_FALSE(manager->registerHotkey(ShortcutKey::k, ModifierFlags::control())) << "nothing left to grab";
    EXPECT_TRUE(queue.runUntil([&] { return !monitor.isConnected(); }, 5s)) << "the monitor's thread stops too";
    // Pumps the queue for 200 ms more, so that a second loss report, if one were sent, would be
    // counted.
    queue.runUntil([] { return false; }, 200ms);
    EXPECT_EQ(lost, 1) << "said once";
}

TEST_F(GlobalHotkeyLiveThreaded, EachModifierAndKeyKindReachesTheRightGrab) {
    struct Case {
        ShortcutKey key;
        ModifierFlags modifiers;
        const char* typed;
    };
    const Case cases[] = {
        {ShortcutKey::y, ModifierFlags::command(), "super+y"},
        {ShortcutKey::f5, ModifierFlags::shift(), "shift+F5"},
        {ShortcutKey::space, ModifierFlags::control() | ModifierFlags::option(), "ctrl+alt+space"},
        {ShortcutKey::keypad7, ModifierFlags::control(), "ctrl+KP_Home"},
        {ShortcutKey::return_, ModifierFlags::command() | ModifierFlags::shift(), "super+shift+Return"},
        {ShortcutKey::quote, ModifierFlags::option(), "alt+apostrophe"},
        {ShortcutKey::f12, {}, "F12"},
    };
    // Each case replaces the previous registration, so exactly one more toggle is expected per
    // case.
    int expected = 0;
    for (const auto& c : cases) {
        // Next, the case's key is typed with all four modifiers, keeping only the text after the
        // last '+': "super+shift+Return" becomes "ctrl+shift+alt+super+Return", and "F12" becomes
        // "ctrl+shift+alt+super+F12". That press must not toggle.
        manager->registerHotkey(c.key, c.modifiers);
        // The same key with one modifier more is another combination.
        typeKeys(std::string("ctrl+shift+alt+super+") + (std::string(c.typed).rfind('+') == std::string::npos
                                                              ? c.typed
                                                              : std::string(c.typed).substr(
                                                                    std::string(c.typed).rfind('+') + 1)));
        typeKeys(c.typed);
        ++expected;
        ASSERT_TRUE(waitForToggles(expected)) << c.typed;
        // Pumping once more lets a toggle from the four-modifier press, typed first, be counted
        // before the exact comparison.
        queue.runFor(0ms);
        EXPECT_EQ(toggles(), expected) << c.typed;
    }
}

TEST(GlobalHotkeyWithoutDisplay, RegistrationsStillWorkAsObjects) {
    RealtimeMainQueue queue;
    x11::X11GlobalHotkeyService service(queue, ":987");
    // The service is expected to stay unconnected on this display name.
    EXPECT_FALSE(service.isConnected());
    HotkeyManager manager(service, {[] { return PillState::collapsed; }, [] {}, [] {}});
    manager.registerHotkey(ShortcutKey::t, ModifierFlags::option());
    // Registration still stores a hotkey object, although nothing could be grabbed.
    EXPECT_NE(manager.hotKey(), nullptr);
}

TEST_F(GlobalHotkeyLiveThreaded, ANewCombinationReplacesTheOldOne) {
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    manager->registerHotkey(ShortcutKey::k, ModifierFlags::control() | ModifierFlags::shift());

    // Key events reach us in the order typed: once the new combination has
    // toggled, a toggle by the old one would already have arrived.
    typeKeys("alt+t ctrl+shift+k");
    ASSERT_TRUE(waitForToggles(1));
    queue.runFor(0ms);
    // Exactly one toggle, with pill listening: ctrl+shift+k fired, and alt+t did not.
    EXPECT_EQ(toggles(), 1);
    EXPECT_EQ(pill, PillState::listening);
}

TEST_F(GlobalHotkeyLiveThreaded, TheHotkeyWorksWithCapsLockAndNumLockOn) {
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    typeKeys("Caps_Lock Num_Lock");
    typeKeys("alt+t");
    // The result is kept so the locks are switched back off before the check.
    const bool toggled = waitForToggles(1);
    typeKeys("Caps_Lock Num_Lock");
    EXPECT_TRUE(toggled);
}

TEST_F(GlobalHotkeyLiveThreaded, ACombinationAnotherClientHoldsIsRefusedWithoutEndingTheProgram) {
    // Another application holds Ctrl+Alt+J on the root window.
    ovara::testing::X11KeyHolder other(display->name(), 'j');
    ASSERT_TRUE(other.isHolding());

    manager->registerHotkey(ShortcutKey::j, ModifierFlags::control() | ModifierFlags::option());
    // The refused combination still leaves a registered hotkey object.
    ASSERT_NE(manager->hotKey(), nullptr);

    // The refusal left us free to register and use another combination.
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    // Ctrl+Alt+J goes to the other client, so only alt+t toggles.
    typeKeys("ctrl+alt+j alt+t");
    ASSERT_TRUE(waitForToggles(1));
    queue.runFor(0ms);
    EXPECT_EQ(toggles(), 1);
}

TEST_F(GlobalHotkeyLiveThreaded, TheHotkeyFollowsItsKeyToAnotherKeycode) {
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    // Returns the spare keycode that now carries 't', or 0 on failure.
    const int moved = ovara::testing::moveLetterToSpareKeycode(display->name(), 't');
    ASSERT_NE(moved, 0);

    // The service learns of the change on its own thread: press until it answers.
    bool toggled = false;
    // Up to 10 presses, each waiting 500 ms, about 5 seconds in all.
    for (int attempt = 0; attempt < 10 && !toggled; ++attempt) {
        ASSERT_TRUE(ovara::testing::pressWithAlt(display->name(), moved));
        toggled = queue.runUntil([&] { return toggles() >= 1; }, 500ms);
    }
    EXPECT_TRUE(toggled);
}

TEST_F(GlobalHotkeyLiveThreaded, AReleasedManagerNoLongerListens) {
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    manager.reset();

    // A second registration proves the first one is gone: it alone fires.
    int presses = 0;
    // Registered directly on the service with the key's virtual key code and the option bit,
    // bypassing the released manager.
    auto probe = service->registerHotkey({shortcut_key::virtualKeyCode(ShortcutKey::y), kOptionKeyBit},
                                         [&] { ++presses; });
    typeKeys("alt+t alt+y");
    // alt+y was typed after alt+t, so once its press has arrived, any toggle from alt+t would
    // already have been counted.
    ASSERT_TRUE(queue.runUntil([&] { return presses == 1; }, 5s));
    EXPECT_EQ(toggles(), 0);
}

}  // namespace
