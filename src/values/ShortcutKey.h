#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "values/ModifierFlags.h"

namespace ovara {

// The keys a global shortcut can use, in their fixed order. Names that are
// C++ keywords carry a trailing underscore.
enum class ShortcutKey : std::uint8_t {
    a,
    b,
    c,
    d,
    e,
    f,
    g,
    h,
    i,
    j,
    k,
    l,
    m,
    n,
    o,
    p,
    q,
    r,
    s,
    t,
    u,
    v,
    w,
    x,
    y,
    z,
    zero,
    one,
    two,
    three,
    four,
    five,
    six,
    seven,
    eight,
    nine,
    period,
    quote,
    rightBracket,
    semicolon,
    slash,
    backslash,
    comma,
    equal,
    grave,
    leftBracket,
    minus,
    section,
    space,
    tab,
    return_,
    command,
    rightCommand,
    option,
    rightOption,
    control,
    rightControl,
    shift,
    rightShift,
    function,
    capsLock,
    pageUp,
    pageDown,
    home,
    end,
    upArrow,
    rightArrow,
    downArrow,
    leftArrow,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    f13,
    f14,
    f15,
    f16,
    f17,
    f18,
    f19,
    f20,
    keypad0,
    keypad1,
    keypad2,
    keypad3,
    keypad4,
    keypad5,
    keypad6,
    keypad7,
    keypad8,
    keypad9,
    keypadClear,
    keypadDecimal,
    keypadDivide,
    keypadEnter,
    keypadEquals,
    keypadMinus,
    keypadMultiply,
    keypadPlus,
    escape,
    delete_,
    forwardDelete,
    help,
    volumeUp,
    volumeDown,
    mute,
};

namespace shortcut_key {

inline constexpr std::size_t kCount = 114;
const std::array<ShortcutKey, kCount>& allCases();

// The platform virtual key code of the physical key.
std::uint32_t virtualKeyCode(ShortcutKey key);
// The text that names the key to a user.
std::string_view displayText(ShortcutKey key);
// The key with that code, or none; the exact inverse of virtualKeyCode().
std::optional<ShortcutKey> fromVirtualKeyCode(std::uint32_t code);
// The key's identifier, as written in code ("t", "return", "keypadEnter").
std::string_view name(ShortcutKey key);
std::optional<ShortcutKey> fromName(std::string_view name);

}  // namespace shortcut_key

}  // namespace ovara
