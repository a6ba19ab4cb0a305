// Any thread (pure functions).
#include "values/ShortcutText.h"

#include <array>
#include <utility>

namespace ovara {

namespace {

// Only the four shortcut modifiers, in the order they are written.
constexpr std::array<std::pair<std::uint64_t, const char*>, 4> kModifierNames{{
    {ModifierFlags::kControl, "Ctrl"},
    {ModifierFlags::kOption, "Alt"},
    {ModifierFlags::kShift, "Shift"},
    {ModifierFlags::kCommand, "Super"},
}};

// Keys whose stored text is a macOS symbol or would read like another key.
const char* linuxName(ShortcutKey key) {
    // Gives a fixed name for keys whose table text is a symbol or would be mistaken for another
    // key; nullptr sends shortcutKeyName on to its generic rules. Left and right modifier variants
    // share a name, so both shift keys read "Shift".
    switch (key) {
        case ShortcutKey::space: return "Space";
        case ShortcutKey::tab: return "Tab";
        case ShortcutKey::return_: return "Return";
        case ShortcutKey::command:
        case ShortcutKey::rightCommand: return "Super";
        case ShortcutKey::option:
        case ShortcutKey::rightOption: return "Alt";
        case ShortcutKey::control:
        case ShortcutKey::rightControl: return "Ctrl";
        case ShortcutKey::shift:
        case ShortcutKey::rightShift: return "Shift";
        case ShortcutKey::function: return "Fn";
        case ShortcutKey::capsLock: return "Caps Lock";
        case ShortcutKey::pageUp: return "Page Up";
        case ShortcutKey::pageDown: return "Page Down";
        case ShortcutKey::home: return "Home";
        case ShortcutKey::end: return "End";
        case ShortcutKey::upArrow: return "Up";
        case ShortcutKey::rightArrow: return "Right";
        case ShortcutKey::downArrow: return "Down";
        case ShortcutKey::leftArrow: return "Left";
        case ShortcutKey::keypadClear: return "Num Lock";  // the key in that place on a PC keyboard
        case ShortcutKey::keypadEnter: return "Keypad Enter";
        case ShortcutKey::keypadMultiply: return "Keypad *";
        case ShortcutKey::escape: return "Esc";
        case ShortcutKey::delete_: return "Backspace";
        case ShortcutKey::forwardDelete: return "Delete";
        case ShortcutKey::help: return "Insert";
        case ShortcutKey::volumeUp: return "Volume Up";
        case ShortcutKey::volumeDown: return "Volume Down";
        case ShortcutKey::mute: return "Mute";
        default: return nullptr;
    }
}

// Both range checks rely on the enum declaring f1 to f20 and keypad0 to keypadPlus contiguously;
// adding a key inside either run would change which keys match.
bool isFunctionKey(ShortcutKey key) { return key >= ShortcutKey::f1 && key <= ShortcutKey::f20; }
bool isKeypadKey(ShortcutKey key) { return key >= ShortcutKey::keypad0 && key <= ShortcutKey::keypadPlus; }

}  // namespace

std::string shortcutKeyName(ShortcutKey key) {
    // The fixed names are tried first, so keypadEnter, keypadMultiply and keypadClear never get
    // the generic "Keypad " prefix below.
    if (const char* name = linuxName(key)) return name;
    if (isFunctionKey(key)) {
        // The number is the offset from f1 plus one, e.g. f12 is eleven past f1 and reads "F12";
        // the stored text is not used for these keys.
        return "F" + std::to_string(static_cast<int>(key) - static_cast<int>(ShortcutKey::f1) + 1);
    }
    std::string text(shortcut_key::displayText(key));
    // Remaining keypad keys reuse their table character, so keypadDecimal reads "Keypad ." and
    // keypad7 "Keypad 7".
    if (isKeypadKey(key)) return "Keypad " + text;
    return text;
}

std::string shortcutModifiersText(ModifierFlags flags) {
    std::string text;
    // Walking kModifierNames fixes the output order whatever the bit order; bits such as caps lock
    // have no entry and are left out, so control plus shift gives "Ctrl+Shift".
    for (const auto& [bit, name] : kModifierNames) {
        if ((flags.rawValue & bit) == 0) continue;
        if (!text.empty()) text += '+';
        text += name;
    }
    return text;
}

std::string shortcutText(ShortcutKey key, ModifierFlags flags) {
    std::string modifiers = shortcutModifiersText(flags);
    // Without modifiers the key stands alone, e.g. "Space"; otherwise one more plus joins them,
    // giving "Ctrl+Shift+Space".
    return modifiers.empty() ? shortcutKeyName(key) : modifiers + "+" + shortcutKeyName(key);
}

}  // namespace ovara
