/*
 * Checks the mapping between ShortcutKey values, their virtual key codes, display texts and names,
 * and how hotkeyModifierBits turns ModifierFlags into a bit mask.
 */
#include <gtest/gtest.h>

#include <set>

#include "values/ModifierFlags.h"
#include "values/ShortcutKey.h"

using namespace ovara;
namespace sk = ovara::shortcut_key;

TEST(ShortcutKey, KnownCodesAndTexts) {
    struct Case {
        ShortcutKey key;
        std::uint32_t code;
        std::string_view text;
    };
    // Codes do not follow enum order, and some texts repeat: command and rightCommand share
    // theirs, as do return_ and keypadEnter, so the text alone cannot identify a key.
    const Case cases[] = {
        {ShortcutKey::a, 0, "A"},
        {ShortcutKey::s, 1, "S"},
        {ShortcutKey::section, 10, "\u00A7"},
        {ShortcutKey::t, 17, "T"},
        {ShortcutKey::return_, 36, "\u21A9\uFE0E"},
        {ShortcutKey::tab, 48, "\u21E5"},
        {ShortcutKey::space, 49, "\u2423"},
        {ShortcutKey::grave, 50, "`"},
        {ShortcutKey::delete_, 51, "\u232B"},
        {ShortcutKey::escape, 53, "\u238B"},
        {ShortcutKey::rightCommand, 54, "\u2318"},
        {ShortcutKey::command, 55, "\u2318"},
        {ShortcutKey::function, 63, "fn"},
        {ShortcutKey::f17, 64, "\uF861F17"},
        {ShortcutKey::volumeUp, 72, "\U0001F50A"},
        {ShortcutKey::keypadEnter, 76, "\u21A9\uFE0E"},
        {ShortcutKey::help, 114, "?\u20DD"},
        {ShortcutKey::forwardDelete, 117, "\u2326"},
        {ShortcutKey::f1, 122, "\uF860F1"},
        {ShortcutKey::upArrow, 126, "\u2191"},
        {ShortcutKey::quote, 39, "\""},
        {ShortcutKey::backslash, 42, "\\"},
        {ShortcutKey::keypad7, 89, "7"},
        {ShortcutKey::keypadMultiply, 67, "\U0001D5D1"},
        {ShortcutKey::zero, 29, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sk::virtualKeyCode(c.key), c.code) << sk::name(c.key);
        EXPECT_EQ(sk::displayText(c.key), c.text) << sk::name(c.key);
    }
}

TEST(ShortcutKey, AllCodesRoundTripAndTheGapsGiveNoKey) {
    // 114 keys with 114 distinct codes make fromVirtualKeyCode a true inverse of virtualKeyCode
    // over allCases.
    ASSERT_EQ(sk::allCases().size(), 114u);
    std::set<std::uint32_t> codes;
    for (auto key : sk::allCases()) {
        codes.insert(sk::virtualKeyCode(key));
        EXPECT_EQ(sk::fromVirtualKeyCode(sk::virtualKeyCode(key)), key) << sk::name(key);
        EXPECT_EQ(sk::fromName(sk::name(key)), key);
    }
    EXPECT_EQ(codes.size(), 114u);
    // Codes that fall between listed keys, and codes far outside the range up to the largest
    // 32-bit value, must give an empty optional.
    for (std::uint32_t gap : {52u, 66u, 68u, 70u, 77u, 93u, 94u, 95u, 102u, 104u, 108u, 110u, 112u, 127u, 0xFFFFu,
                              0xFFFFFFFFu}) {
        EXPECT_FALSE(sk::fromVirtualKeyCode(gap).has_value()) << gap;
    }
    EXPECT_EQ(sk::name(sk::allCases().front()), "a");
    EXPECT_EQ(sk::name(sk::allCases().back()), "mute");
}

TEST(ShortcutKey, HotkeyModifierBits) {
    using M = ModifierFlags;
    // Worked sum: command with shift gives 0x0300, option gives 0x0800 and control gives 0x1000,
    // so all four together make 0x1B00. Caps lock, function and numeric pad add nothing.
    EXPECT_EQ(hotkeyModifierBits(M::command() | M::shift()), 0x0300u);
    EXPECT_EQ(hotkeyModifierBits(M::option()), 0x0800u);
    EXPECT_EQ(hotkeyModifierBits(M::control()), 0x1000u);
    EXPECT_EQ(hotkeyModifierBits(M::capsLock()), 0u);
    EXPECT_EQ(hotkeyModifierBits(M{M::kFunction | M::kNumericPad}), 0u);
    EXPECT_EQ(hotkeyModifierBits(M::command() | M::shift() | M::option() | M::control() | M::capsLock()), 0x1B00u);
    // The device-independent mask holds just these four modifiers, the same ones
    // hotkeyModifierBits turns into bits.
    EXPECT_EQ(ModifierFlags::kDeviceIndependentMask,
              M::kShift | M::kControl | M::kOption | M::kCommand);
    // The default shortcut.
    EXPECT_EQ(sk::virtualKeyCode(ShortcutKey::t), 17u);
    EXPECT_EQ(hotkeyModifierBits(M::option()), 0x0800u);
}
