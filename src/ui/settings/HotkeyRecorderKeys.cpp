// Main thread.
#include "ui/settings/HotkeyRecorderKeys.h"

namespace ovara::ui {

namespace {

// Qt's key as a shortcut key, for events without native codes (offscreen, Wayland).
std::optional<ShortcutKey> shortcutKeyOfQtKey(int key) {
    using K = ShortcutKey;
    // Maps by offset: Qt::Key_C, two past Key_A, becomes the value two past K::a. The digit and
    // F-key lines below work the same way, so each relies on its ShortcutKey range being in order
    // with no gaps.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<K>(static_cast<int>(K::a) + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<K>(static_cast<int>(K::zero) + (key - Qt::Key_0));
    // F21 and higher miss this range and the switch, so they give no key.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20) return static_cast<K>(static_cast<int>(K::f1) + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Space: return K::space;
        case Qt::Key_Tab: return K::tab;
        case Qt::Key_Return: return K::return_;
        case Qt::Key_Enter: return K::keypadEnter;
        case Qt::Key_Escape: return K::escape;
        case Qt::Key_Backspace: return K::delete_;
        case Qt::Key_Delete: return K::forwardDelete;
        case Qt::Key_Insert: return K::help;
        case Qt::Key_Home: return K::home;
        case Qt::Key_End: return K::end;
        case Qt::Key_PageUp: return K::pageUp;
        case Qt::Key_PageDown: return K::pageDown;
        case Qt::Key_Left: return K::leftArrow;
        case Qt::Key_Right: return K::rightArrow;
        case Qt::Key_Up: return K::upArrow;
        case Qt::Key_Down: return K::downArrow;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<ShortcutKey> shortcutKeyOf(const KeyEventCodes& codes, const KeyboardLayout* layout) {
    // A zero code means the event carried none, as offscreen or on Wayland. When the layout finds
    // nothing, the next source is tried instead of giving up.
    if (layout && codes.nativeScanCode != 0) {
        if (auto key = layout->keyOfKeyCode(codes.nativeScanCode)) return key;
    }
    if (layout && codes.nativeVirtualKey != 0) {
        if (auto key = layout->keyOfSymbol(codes.nativeVirtualKey)) return key;
    }
    // The only path taken when no layout is given. Keys this mapping does not know yield nullopt,
    // which the recorder treats as not a shortcut.
    return shortcutKeyOfQtKey(codes.qtKey);
}

ModifierFlags modifierFlagsOf(Qt::KeyboardModifiers modifiers) {
    ModifierFlags flags;
    // Alt becomes option and Meta becomes command. Any other Qt modifier, such as the keypad or
    // group-switch flag, is dropped.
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
        // Meta and both Super keys give command, the same flag modifierFlagsOf sets for
        // MetaModifier, so pressing and holding Super agree.
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: return ModifierFlags::command();
        default: return std::nullopt;
    }
}

}  // namespace ovara::ui
