#pragma once

#include <cstdint>

namespace ovara {

// A set of modifier keys, with the bit values of the platform the hotkey
// codes come from. Only shift, control, option and command take part in a
// shortcut; the other flags are carried but dropped at registration.
struct ModifierFlags {
    std::uint64_t rawValue = 0;

    static constexpr std::uint64_t kCapsLock = 0x10000;
    static constexpr std::uint64_t kShift = 0x20000;
    static constexpr std::uint64_t kControl = 0x40000;
    static constexpr std::uint64_t kOption = 0x80000;
    static constexpr std::uint64_t kCommand = 0x100000;
    static constexpr std::uint64_t kNumericPad = 0x200000;
    static constexpr std::uint64_t kHelp = 0x400000;
    static constexpr std::uint64_t kFunction = 0x800000;
    static constexpr std::uint64_t kDeviceIndependentMask = 0x1E0000;

    static constexpr ModifierFlags shift() { return {kShift}; }
    static constexpr ModifierFlags control() { return {kControl}; }
    static constexpr ModifierFlags option() { return {kOption}; }
    static constexpr ModifierFlags command() { return {kCommand}; }
    static constexpr ModifierFlags capsLock() { return {kCapsLock}; }

    constexpr bool contains(ModifierFlags other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr ModifierFlags operator|(ModifierFlags o) const { return {rawValue | o.rawValue}; }
    constexpr ModifierFlags& operator|=(ModifierFlags o) {
        rawValue |= o.rawValue;
        return *this;
    }
    constexpr bool empty() const { return rawValue == 0; }
    // Only the four shortcut modifiers.
    constexpr ModifierFlags shortcutFlags() const { return {rawValue & kDeviceIndependentMask}; }
    friend constexpr bool operator==(ModifierFlags, ModifierFlags) = default;
};

// Hot-key registration bits.
inline constexpr std::uint32_t kCmdKeyBit = 0x0100;
inline constexpr std::uint32_t kShiftKeyBit = 0x0200;
inline constexpr std::uint32_t kOptionKeyBit = 0x0800;
inline constexpr std::uint32_t kControlKeyBit = 0x1000;

constexpr std::uint32_t hotkeyModifierBits(ModifierFlags flags) {
    std::uint32_t bits = 0;
    if (flags.contains(ModifierFlags::command())) bits += kCmdKeyBit;
    if (flags.contains(ModifierFlags::shift())) bits += kShiftKeyBit;
    if (flags.contains(ModifierFlags::option())) bits += kOptionKeyBit;
    if (flags.contains(ModifierFlags::control())) bits += kControlKeyBit;
    return bits;
}

}  // namespace ovara
