/*
 * Maps each shortcut key to its virtual key code, display text and code name through one constant
 * table indexed by the enum value, plus a reverse array built at compile time from code to row.
 * Lookups by key are direct array reads; fromVirtualKeyCode goes through the reverse array and
 * fromName scans the rows in order. The functions hold no mutable state.
 */
#include "values/ShortcutKey.h"

namespace ovara::shortcut_key {

namespace {

// One key's platform code, the text shown to users and the identifier fromName matches against.
struct Row {
    std::uint32_t code;
    std::string_view text;
    std::string_view name;
};

// Display texts are UTF-8; the F-keys carry the private-use prefix the platform shows.
constexpr std::array<Row, kCount> kRows{{
    {0, "A", "a"},
    {11, "B", "b"},
    {8, "C", "c"},
    {2, "D", "d"},
    {14, "E", "e"},
    {3, "F", "f"},
    {5, "G", "g"},
    {4, "H", "h"},
    {34, "I", "i"},
    {38, "J", "j"},
    {40, "K", "k"},
    {37, "L", "l"},
    {46, "M", "m"},
    {45, "N", "n"},
    {31, "O", "o"},
    {35, "P", "p"},
    {12, "Q", "q"},
    {15, "R", "r"},
    {1, "S", "s"},
    {17, "T", "t"},
    {32, "U", "u"},
    {9, "V", "v"},
    {13, "W", "w"},
    {7, "X", "x"},
    {16, "Y", "y"},
    {6, "Z", "z"},
    {29, "0", "zero"},
    {18, "1", "one"},
    {19, "2", "two"},
    {20, "3", "three"},
    {21, "4", "four"},
    {23, "5", "five"},
    {22, "6", "six"},
    {26, "7", "seven"},
    {28, "8", "eight"},
    {25, "9", "nine"},
    {47, ".", "period"},
    {39, "\"", "quote"},
    {30, "]", "rightBracket"},
    {41, ";", "semicolon"},
    {44, "/", "slash"},
    {42, "\\", "backslash"},
    {43, ",", "comma"},
    {24, "=", "equal"},
    {50, "`", "grave"},
    {33, "[", "leftBracket"},
    {27, "-", "minus"},
    {10, "\u00A7", "section"},
    {49, "\u2423", "space"},
    {48, "\u21E5", "tab"},
    {36, "\u21A9\uFE0E", "return"},
    {55, "\u2318", "command"},
    {54, "\u2318", "rightCommand"},
    {58, "\u2325", "option"},
    {61, "\u2325", "rightOption"},
    {59, "\u2303", "control"},
    {62, "\u2303", "rightControl"},
    {56, "\u21E7", "shift"},
    {60, "\u21E7", "rightShift"},
    {63, "fn", "function"},
    {57, "\u21EA", "capsLock"},
    {116, "\u21DE", "pageUp"},
    {121, "\u21DF", "pageDown"},
    {115, "\u2196", "home"},
    {119, "\u2198", "end"},
    {126, "\u2191", "upArrow"},
    {124, "\u2192", "rightArrow"},
    {125, "\u2193", "downArrow"},
    {123, "\u2190", "leftArrow"},
    {122, "\uF860F1", "f1"},
    {120, "\uF860F2", "f2"},
    {99, "\uF860F3", "f3"},
    {118, "\uF860F4", "f4"},
    {96, "\uF860F5", "f5"},
    {97, "\uF860F6", "f6"},
    {98, "\uF860F7", "f7"},
    {100, "\uF860F8", "f8"},
    {101, "\uF860F9", "f9"},
    {109, "\uF861F10", "f10"},
    {103, "\uF861F11", "f11"},
    {111, "\uF861F12", "f12"},
    {105, "\uF861F13", "f13"},
    {107, "\uF861F14", "f14"},
    {113, "\uF861F15", "f15"},
    {106, "\uF861F16", "f16"},
    {64, "\uF861F17", "f17"},
    {79, "\uF861F18", "f18"},
    {80, "\uF861F19", "f19"},
    {90, "\uF861F20", "f20"},
    {82, "0", "keypad0"},
    {83, "1", "keypad1"},
    {84, "2", "keypad2"},
    {85, "3", "keypad3"},
    {86, "4", "keypad4"},
    {87, "5", "keypad5"},
    {88, "6", "keypad6"},
    {89, "7", "keypad7"},
    {91, "8", "keypad8"},
    {92, "9", "keypad9"},
    {71, "\u2327", "keypadClear"},
    {65, ".", "keypadDecimal"},
    {75, "/", "keypadDivide"},
    {76, "\u21A9\uFE0E", "keypadEnter"},
    {81, "=", "keypadEquals"},
    {78, "-", "keypadMinus"},
    {67, "\U0001D5D1", "keypadMultiply"},
    {69, "+", "keypadPlus"},
    {53, "\u238B", "escape"},
    {51, "\u232B", "delete"},
    {117, "\u2326", "forwardDelete"},
    {114, "?\u20DD", "help"},
    {72, "\U0001F50A", "volumeUp"},
    {73, "\U0001F509", "volumeDown"},
    {74, "\U0001F507", "mute"},
}};

// Marks a code with no key; it cannot clash with a real row index because indices stop below
// kCount, 114, well under 0xFF.
constexpr std::uint8_t kNoKey = 0xFF;

// Every slot starts empty, then each row writes its index at the slot of its code, e.g. the row
// for B (index 1) writes 1 at slot 11; a code shared by two rows would keep only the later one.
constexpr std::array<std::uint8_t, 127> kByCode = [] {
    std::array<std::uint8_t, 127> table{};
    for (auto& entry : table) entry = kNoKey;
    for (std::size_t i = 0; i < kCount; ++i) table[kRows[i].code] = static_cast<std::uint8_t>(i);
    return table;
}();

}  // namespace

// Built once on first call; since the enum counts up from 0 in table order, casting each index
// 0..113 yields every key in that order.
const std::array<ShortcutKey, kCount>& allCases() {
    static const std::array<ShortcutKey, kCount> cases = [] {
        std::array<ShortcutKey, kCount> out{};
        for (std::size_t i = 0; i < kCount; ++i) out[i] = static_cast<ShortcutKey>(i);
        return out;
    }();
    return cases;
}

// kRows is indexed by the enum value, so its rows must stay in the same order as the ShortcutKey
// enumerators; a row inserted elsewhere would shift every later key's code and text.
std::uint32_t virtualKeyCode(ShortcutKey key) { return kRows[static_cast<std::size_t>(key)].code; }

std::string_view displayText(ShortcutKey key) { return kRows[static_cast<std::size_t>(key)].text; }

std::string_view name(ShortcutKey key) { return kRows[static_cast<std::size_t>(key)].name; }

// Codes above 126 fall outside the reverse array and are rejected before indexing it.
std::optional<ShortcutKey> fromVirtualKeyCode(std::uint32_t code) {
    if (code > 126) return std::nullopt;
    const auto index = kByCode[code];
    if (index == kNoKey) return std::nullopt;
    return static_cast<ShortcutKey>(index);
}

// Linear scan with exact, case-sensitive comparison, so "Return" or "return_" find nothing while
// "return" finds return_.
std::optional<ShortcutKey> fromName(std::string_view wanted) {
    for (std::size_t i = 0; i < kCount; ++i) {
        if (kRows[i].name == wanted) return static_cast<ShortcutKey>(i);
    }
    return std::nullopt;
}

}  // namespace ovara::shortcut_key
