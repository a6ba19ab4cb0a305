#include "ui/settings/HotkeyRecorderKeys.h"

#include <QGuiApplication>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "linux/x11/X11KeySymbols.h"

namespace ovara::ui {

namespace {

// Qt's key to a keysym, for events without X codes (offscreen, Wayland).
unsigned long keySymbolOfQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + static_cast<unsigned long>(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return XK_0 + static_cast<unsigned long>(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20) return XK_F1 + static_cast<unsigned long>(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Space: return XK_space;
        case Qt::Key_Tab: return XK_Tab;
        case Qt::Key_Return: return XK_Return;
        case Qt::Key_Enter: return XK_KP_Enter;
        case Qt::Key_Escape: return XK_Escape;
        case Qt::Key_Backspace: return XK_BackSpace;
        case Qt::Key_Delete: return XK_Delete;
        case Qt::Key_Insert: return XK_Insert;
        case Qt::Key_Home: return XK_Home;
        case Qt::Key_End: return XK_End;
        case Qt::Key_PageUp: return XK_Page_Up;
        case Qt::Key_PageDown: return XK_Page_Down;
        case Qt::Key_Left: return XK_Left;
        case Qt::Key_Right: return XK_Right;
        case Qt::Key_Up: return XK_Up;
        case Qt::Key_Down: return XK_Down;
        default: return NoSymbol;
    }
}

}  // namespace

std::optional<ShortcutKey> shortcutKeyOf(const KeyEventCodes& codes, const BaseKeySymbol& baseKeySymbol) {
    if (codes.nativeScanCode != 0 && baseKeySymbol) {
        if (auto key = x11::shortcutKey(baseKeySymbol(codes.nativeScanCode))) return key;
    }
    if (codes.nativeVirtualKey != 0) {
        if (auto key = x11::shortcutKey(codes.nativeVirtualKey)) return key;
    }
    unsigned long symbol = keySymbolOfQtKey(codes.qtKey);
    if (symbol == NoSymbol) return std::nullopt;
    return x11::shortcutKey(symbol);
}

ModifierFlags modifierFlagsOf(Qt::KeyboardModifiers modifiers) {
    ModifierFlags flags;
    if (modifiers & Qt::ControlModifier) flags |= ModifierFlags::control();
    if (modifiers & Qt::AltModifier) flags |= ModifierFlags::option();
    if (modifiers & Qt::ShiftModifier) flags |= ModifierFlags::shift();
    if (modifiers & Qt::MetaModifier) flags |= ModifierFlags::command();
    return flags;
}

std::optional<ModifierFlags> modifierOfKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Control: return ModifierFlags::control();
        case Qt::Key_Alt: return ModifierFlags::option();
        case Qt::Key_Shift: return ModifierFlags::shift();
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: return ModifierFlags::command();
        default: return std::nullopt;
    }
}

unsigned long x11BaseKeySymbol(unsigned int keyCode) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || keyCode > 255) return NoSymbol;
    return XkbKeycodeToKeysym(x11->display(), static_cast<KeyCode>(keyCode), 0, 0);
}

}  // namespace ovara::ui
