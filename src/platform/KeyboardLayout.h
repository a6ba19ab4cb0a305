#pragma once

// Main thread. The keyboard as the platform names its keys: which shortcut
// key the native codes of a key event stand for.

#include <optional>

#include "values/ShortcutKey.h"

namespace ovara {

class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The key printed on the physical key with this native key code, without
    // shift (Shift+1 is "1"), if it is a shortcut key.
    virtual std::optional<ShortcutKey> keyOfKeyCode(unsigned int keyCode) const = 0;
    // The shortcut key a native key symbol (shift applied) stands for, if any.
    virtual std::optional<ShortcutKey> keyOfSymbol(unsigned int symbol) const = 0;
};

}  // namespace ovara
