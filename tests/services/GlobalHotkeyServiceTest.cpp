/*
 * Checks the hotkey service contract on FakeHotkeyService. Registrations of one combination share
 * a single system grab, and a refused grab is retried by later registrations. Key down and key up
 * reach separate handlers, and handlers may release registrations in the middle of a press.
 * history() logs each grab attempt as '+' and each release as '-'.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "fakes/FakeHotkeyService.h"

using namespace ovara;
using ovara::fakes::FakeHotkeyService;

namespace {

constexpr HotkeyCombination kCombo{17, 0x0800};

TEST(GlobalHotkeyService, SharedCombinationIsHeldUntilTheLastRegistrationGoes) {
    FakeHotkeyService service;
    int first = 0, second = 0;
    auto a = service.registerHotkey(kCombo, [&] { ++first; });
    auto b = service.registerHotkey(kCombo, [&] { ++second; });
    EXPECT_EQ(service.history().size(), 1u);  // grabbed once

    service.press(kCombo);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // Releasing one of two registrations keeps the grab; only the remaining handler hears the next
    // press.
    a.reset();
    EXPECT_EQ(service.grabbed().size(), 1u);
    service.press(kCombo);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    b.reset();
    EXPECT_TRUE(service.grabbed().empty());
}

TEST(GlobalHotkeyService, ARefusedCombinationIsReportedAndAskedForAgainLater) {
    FakeHotkeyService service;
    service.refuse(kCombo);
    auto refused = service.registerHotkey(kCombo);
    EXPECT_FALSE(refused->isActive());

    // Once the other application let go, the next registration takes it for both.
    service.stopRefusing(kCombo);
    auto later = service.registerHotkey(kCombo);
    EXPECT_TRUE(later->isActive());
    // The earlier, refused registration turns active as well, since both rest on the one grab.
    EXPECT_TRUE(refused->isActive());

    later.reset();
    refused.reset();
    // Given back once; a refusal is never given back.
    using Step = std::pair<char, HotkeyCombination>;
    // The refused attempt and the successful grab are both logged as '+'. Only the held grab is
    // released, once, after both handles are gone.
    EXPECT_EQ(service.history(), (std::vector<Step>{{'+', kCombo}, {'+', kCombo}, {'-', kCombo}}));
}

TEST(GlobalHotkeyService, KeyUpGoesOnlyToTheKeyUpHandler) {
    FakeHotkeyService service;
    std::vector<std::string> seen;
    auto hotkey = service.registerHotkey(kCombo, [&] { seen.push_back("down"); }, [&] { seen.push_back("up"); });
    service.press(kCombo);
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up"}));
}

TEST(GlobalHotkeyService, AHandlerMayReleaseItsOwnRegistration) {
    FakeHotkeyService service;
    std::unique_ptr<GlobalHotkey> hotkey;
    std::unique_ptr<GlobalHotkey> other;
    int otherPresses = 0;
    hotkey = service.registerHotkey(kCombo, [&] {
        hotkey.reset();
        other.reset();  // released before its turn in the same delivery
    });
    other = service.registerHotkey(kCombo, [&] { ++otherPresses; });

    // The first handler frees both registrations, so the second must be skipped in the same
    // delivery and the grab released.
    service.press(kCombo);
    EXPECT_EQ(otherPresses, 0);
    EXPECT_EQ(service.registrationCount(), 0u);
    EXPECT_TRUE(service.grabbed().empty());
}

}  // namespace
