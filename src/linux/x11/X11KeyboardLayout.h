#pragma once

// Main thread. The X keyboard's key codes and keysyms as shortcut keys,
// through the keyboard map of the display Qt runs on.

#include <functional>

#include "platform/KeyboardLayout.h"

namespace ovara::x11 {

class X11KeyboardLayout final : public KeyboardLayout {
public:
    // The unshifted keysym of an X key code (0 when unknown).
    using BaseKeySymbol = std::function<unsigned long(unsigned int keyCode)>;

    // Reads Qt's display, or the given table (a test's keyboard).
    explicit X11KeyboardLayout(BaseKeySymbol baseKeySymbol = {});

    std::optional<ShortcutKey> keyOfKeyCode(unsigned int keyCode) const override;
    std::optional<ShortcutKey> keyOfSymbol(unsigned int symbol) const override;

private:
    BaseKeySymbol baseKeySymbol_;
};

}  // namespace ovara::x11
