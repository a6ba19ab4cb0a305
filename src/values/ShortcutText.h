#pragma once

// Any thread (pure functions). The texts a Linux user reads for a global
// shortcut: "Ctrl+", "Alt+", "Shift+", "Super+" in that order, then the key.

#include <string>

#include "values/ModifierFlags.h"
#include "values/ShortcutKey.h"

namespace ovara {

// The key's name as Linux desktops write it ("T", "Space", "Return", "Keypad Enter").
std::string shortcutKeyName(ShortcutKey key);
// The held modifiers alone, e.g. "Ctrl+Alt"; empty when none is held.
std::string shortcutModifiersText(ModifierFlags flags);
// The whole shortcut, e.g. "Alt+T" or "Ctrl+Shift+Space".
std::string shortcutText(ShortcutKey key, ModifierFlags flags);

}  // namespace ovara
