/*
 * Checks HotkeyManager on FakeHotkeyService: how a shortcut key and modifiers become one grabbed
 * combination, and how a press starts or stops listening from the pill state. It also covers how a
 * new combination replaces the old, what is logged and kept when the system refuses one, and that
 * destruction and reentrant calls leave no registration behind. The fixture's Session supplies
 * three callbacks, pill state, start and stop, and the last two append to calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/HotkeyManager.h"
#include "fakes/FakeHotkeyService.h"
#include "support/LogRecorder.h"

using namespace ovara;
using ovara::fakes::FakeHotkeyService;

namespace {

// Expected combinations. Tests compare grabbed() with them, which pins the key codes and modifier
// bits the manager must produce.
constexpr HotkeyCombination kOptionT{17, 0x0800};
constexpr HotkeyCombination kControlShiftK{40, 0x1000 | 0x0200};

class HotkeyManagerTest : public ::testing::Test {
protected:
    // manager is declared last, so it is built after the service and the state its Session uses,
    // and destroyed first, releasing its registration while the service still exists. The
    // unique_ptr lets a test destroy it early.
    HotkeyManagerTest() : manager(std::make_unique<HotkeyManager>(service, session())) {}

    // The callbacks read pill and calls through this at press time, so a test can change pill
    // between presses.
    HotkeyManager::Session session() {
        return {[this] { return pill; }, [this] { calls.push_back("start"); },
                [this] { calls.push_back("stop"); }};
    }

    FakeHotkeyService service;
    PillState pill = PillState::collapsed;
    std::vector<std::string> calls;
    std::unique_ptr<HotkeyManager> manager;
};

TEST_F(HotkeyManagerTest, NothingIsRegisteredBeforeTheFirstCombination) {
    EXPECT_EQ(manager->hotKey(), nullptr);
    EXPECT_TRUE(service.grabbed().empty());
}

TEST_F(HotkeyManagerTest, RegistersTheKeyCodeAndHotkeyBitsOfTheCombination) {
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    EXPECT_EQ(service.grabbed(), std::set<HotkeyCombination>{kOptionT});

    // Flags outside the four shortcut modifiers are dropped.
    manager->registerHotkey(ShortcutKey::k, ModifierFlags::control() | ModifierFlags::shift() |
                                                ModifierFlags::capsLock() | ModifierFlags{ModifierFlags::kFunction});
    // Caps lock and function are dropped, and the second call replaces the first, leaving only
    // control+shift+K grabbed.
    EXPECT_EQ(service.grabbed(), std::set<HotkeyCombination>{kControlShiftK});
}

TEST_F(HotkeyManagerTest, PressTogglesByPillStateNotByListening) {
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    struct Case {
        PillState pill;
        const char* expected;
    };
    // Each press sends down then up, and each state must yield exactly one call, so key up
    // triggers nothing. Collapsed starts; listening and translating stop.
    for (auto [state, expected] : {Case{PillState::collapsed, "start"}, Case{PillState::listening, "stop"},
                                   Case{PillState::translating, "stop"}}) {
        calls.clear();
        pill = state;
        service.press(kOptionT);  // down and up: only the down acts
        EXPECT_EQ(calls, std::vector<std::string>{expected}) << static_cast<int>(state);
    }
}

TEST_F(HotkeyManagerTest, PressesDuringAStartEachAskToStart) {
    // A start under way keeps the pill collapsed; the start itself turns the
    // second request away, the manager does not second-guess it.
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    // The start callback leaves pill collapsed, so the second press asks to start again.
    service.press(kOptionT);
    service.press(kOptionT);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "start"}));
}

TEST_F(HotkeyManagerTest, ANewCombinationReplacesTheOldOneAtOnce) {
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    manager->registerHotkey(ShortcutKey::k, ModifierFlags::control() | ModifierFlags::shift());

    service.press(kOptionT);
    EXPECT_TRUE(calls.empty());
    service.press(kControlShiftK);
    EXPECT_EQ(calls, std::vector<std::string>{"start"});

    // The new combination was taken before the old one was given back.
    using Step = std::pair<char, HotkeyCombination>;
    // The new combination is grabbed before the old one is released, so a refusal would still
    // leave the old one held.
    EXPECT_EQ(service.history(),
              (std::vector<Step>{{'+', kOptionT}, {'+', kControlShiftK}, {'-', kOptionT}}));
}

TEST_F(HotkeyManagerTest, ReRegisteringTheSameCombinationKeepsOneRegistration) {
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());

    // Registering the same combination again leaves one registration, so one press gives one
    // start.
    EXPECT_EQ(service.registrationCount(), 1u);
    service.press(kOptionT);
    EXPECT_EQ(calls, std::vector<std::string>{"start"});
}

TEST_F(HotkeyManagerTest, ARefusedFirstCombinationIsKeptAndReportedInactive) {
    service.refuse(kOptionT);
    ovara::testing::LogRecorder log;
    // A refused first combination returns false and logs one line naming it Alt+T. hotKey() still
    // keeps it, inactive, so presses do nothing.
    EXPECT_FALSE(manager->registerHotkey(ShortcutKey::t, ModifierFlags::option()));
    EXPECT_EQ(log.lines, std::vector<std::string>{"ovara.hotkey: the system refused the hotkey Alt+T: another program holds "
                                                  "it (or this keyboard has no such key); it will not fire"});

    ASSERT_NE(manager->hotKey(), nullptr);
    EXPECT_EQ(manager->hotKey()->combination(), kOptionT);
    EXPECT_FALSE(manager->hotKey()->isActive());
    service.press(kOptionT);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyManagerTest, ARefusedNewCombinationLeavesTheWorkingOneInPlace) {
    ASSERT_TRUE(manager->registerHotkey(ShortcutKey::t, ModifierFlags::option()));
    service.refuse(kControlShiftK);
    ovara::testing::LogRecorder log;
    // A refused replacement returns false and logs that the previous hotkey stays. The old
    // combination remains grabbed and working.
    EXPECT_FALSE(manager->registerHotkey(ShortcutKey::k, ModifierFlags::control() | ModifierFlags::shift()));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("hotkey Ctrl+Shift+K: another program holds it"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("; the previous hotkey stays"), std::string::npos) << log.lines[0];

    EXPECT_EQ(manager->hotKey()->combination(), kOptionT);
    EXPECT_EQ(service.grabbed(), std::set<HotkeyCombination>{kOptionT});
    EXPECT_EQ(service.registrationCount(), 1u);
    service.press(kOptionT);
    EXPECT_EQ(calls, std::vector<std::string>{"start"});
}

TEST_F(HotkeyManagerTest, DestroyingTheManagerWithdrawsTheCombination) {
    manager->registerHotkey(ShortcutKey::t, ModifierFlags::option());
    // Destruction releases both the grab and the registration, so later presses reach nothing.
    manager.reset();

    EXPECT_TRUE(service.grabbed().empty());
    EXPECT_EQ(service.registrationCount(), 0u);
    service.press(kOptionT);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyManagerTest, AToggleThatRecordsANewCombinationIsSafe) {
    // The running handler's own registration is released by what it calls.
    HotkeyManager* self = nullptr;
    // With the pill listening, a press calls stop, and stop registers control+K through the
    // manager. That replaces the registration whose handler is running, and only {40, 0x1000} may
    // remain grabbed.
    HotkeyManager recorder(service, {[] { return PillState::listening; }, [] {},
                                     [&] { self->registerHotkey(ShortcutKey::k, ModifierFlags::control()); }});
    self = &recorder;
    recorder.registerHotkey(ShortcutKey::t, ModifierFlags::option());

    service.press(kOptionT);
    EXPECT_EQ(service.grabbed(), (std::set<HotkeyCombination>{{40, 0x1000}}));
}

}  // namespace

namespace {

TEST(HotkeyManagerWithoutSession, APressIsIgnoredUntilTheSessionIsWired) {
    FakeHotkeyService service;
    // An empty Session still lets registration happen, but a press with no callbacks to ask does
    // nothing.
    HotkeyManager manager(service, {});
    manager.registerHotkey(ShortcutKey::t, ModifierFlags::option());
    service.press(kOptionT);  // no session to ask: nothing happens, nothing breaks
    EXPECT_EQ(service.registrationCount(), 1u);
}

}  // namespace
