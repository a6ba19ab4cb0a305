#pragma once

// Main thread. Turns what a Qt key event carries into a shortcut key and its
// modifiers, through the platform's keyboard layout.

#include <Qt>
#include <optional>

#include "platform/KeyboardLayout.h"
#include "values/ModifierFlags.h"
#include "values/ShortcutKey.h"

namespace ovara::ui {

// What a key event says about its key, as Qt delivers it.
struct KeyEventCodes {
    int qtKey = 0;
    unsigned int nativeScanCode = 0;    // the X key code under xcb
    unsigned int nativeVirtualKey = 0;  // the X keysym under xcb, shift applied
};

// The physical key: the unshifted key of the key code first, so Shift+1 is
// "1" and not "!"; then the event's key symbol; then Qt's key for platforms
// that carry no native codes (or without a layout).
std::optional<ShortcutKey> shortcutKeyOf(const KeyEventCodes& codes, const KeyboardLayout* layout = nullptr);

// The four shortcut modifiers held: Ctrl, Alt, Shift and Super (Meta).
ModifierFlags modifierFlagsOf(Qt::KeyboardModifiers modifiers);

// The modifier a modifier key stands for (Control_L, Alt_R...), if it is one.
std::optional<ModifierFlags> modifierOfKey(int qtKey);

}  // namespace ovara::ui
