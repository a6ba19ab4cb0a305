#pragma once

#include <optional>

#include "values/ShortcutKey.h"

namespace ovara::x11 {

// The X keysym of each shortcut key's physical key (0, NoSymbol, where X has
// none: the function key). Keys are matched by position where the names
// differ: "help" is Insert and "keypadClear" is Num Lock on a PC keyboard.
unsigned long keySymbol(ShortcutKey key);
// The shortcut key of a keysym, if any; letters in either case.
std::optional<ShortcutKey> shortcutKey(unsigned long keySymbol);

}  // namespace ovara::x11
