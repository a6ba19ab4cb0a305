#pragma once

// Main thread. Turns what a Qt key event carries into a shortcut key and its
// modifiers, through the X key tables.

#include <Qt>
#include <functional>
#include <optional>

#include "values/ModifierFlags.h"
#include "values/ShortcutKey.h"

namespace ovara::ui {

// The unshifted keysym of an X key code (0 when unknown).
using BaseKeySymbol = std::function<unsigned long(unsigned int keyCode)>;

// What a key event says about its key, as Qt delivers it.
struct KeyEventCodes {
    int qtKey = 0;
    unsigned int nativeScanCode = 0;    // the X key code under xcb
    unsigned int nativeVirtualKey = 0;  // the X keysym under xcb, shift applied
};

// The physical key: the unshifted keysym of the key code first, so Shift+1
// is "1" and not "!"; then the event's keysym; then Qt's key for platforms
// that carry no X codes.
std::optional<ShortcutKey> shortcutKeyOf(const KeyEventCodes& codes, const BaseKeySymbol& baseKeySymbol = {});

// The four shortcut modifiers held: Ctrl, Alt, Shift and Super (Meta).
ModifierFlags modifierFlagsOf(Qt::KeyboardModifiers modifiers);

// The modifier a modifier key stands for (Control_L, Alt_R...), if it is one.
std::optional<ModifierFlags> modifierOfKey(int qtKey);

// The unshifted keysym of an X key code on the display Qt runs on; 0 off X.
unsigned long x11BaseKeySymbol(unsigned int keyCode);

}  // namespace ovara::ui
