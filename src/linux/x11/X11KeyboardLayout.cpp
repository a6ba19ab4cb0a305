// Main thread.
#include "linux/x11/X11KeyboardLayout.h"

#include <QGuiApplication>

#include "linux/x11/X11KeySymbols.h"

// Last: Xlib's macros (None, Bool) clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace ovara::x11 {

namespace {

// Reads group 0, level 0 of the key code, which is the unshifted symbol of the first layout group,
// from Qt's own X display. With no Qt application, no X11 display, or a key code outside X's range
// of 8 to 255, it returns NoSymbol, and shortcutKey turns that into no key.
unsigned long qtDisplayBaseKeySymbol(unsigned int keyCode) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || keyCode < 8 || keyCode > 255) return NoSymbol;
    return XkbKeycodeToKeysym(x11->display(), static_cast<KeyCode>(keyCode), 0, 0);
}

}  // namespace

// An empty function falls back to Qt's display, so only a test needs to pass a table.
X11KeyboardLayout::X11KeyboardLayout(BaseKeySymbol baseKeySymbol)
    : baseKeySymbol_(baseKeySymbol ? std::move(baseKeySymbol) : BaseKeySymbol(qtDisplayBaseKeySymbol)) {}

std::optional<ShortcutKey> X11KeyboardLayout::keyOfKeyCode(unsigned int keyCode) const {
    // Key code 0 stands for no key and is refused before any lookup.
    if (keyCode == 0) return std::nullopt;
    return shortcutKey(baseKeySymbol_(keyCode));
}

// Symbol 0 is NoSymbol and gives no key.
std::optional<ShortcutKey> X11KeyboardLayout::keyOfSymbol(unsigned int symbol) const {
    if (symbol == 0) return std::nullopt;
    return shortcutKey(symbol);
}

}  // namespace ovara::x11
