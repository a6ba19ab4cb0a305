/*
 * Translates between the program's shortcut keys and X keysyms, in both directions. keySymbol
 * holds the only table, as one switch. shortcutKey inverts it by folding capital letters to
 * lowercase and then asking keySymbol about every shortcut key in turn, so the two directions
 * cannot disagree. Editing one case of the switch changes both lookups at once.
 */
#include "linux/x11/X11KeySymbols.h"

#include <X11/XF86keysym.h>
#include <X11/X.h>
#include <X11/keysym.h>

namespace ovara::x11 {

// Each case gives the keysym of the key's unshifted physical key, so letters map to XK_a through
// XK_z and never to the capitals. If two shortcut keys mapped to one keysym, the reverse lookup
// would only ever return the one that comes first in allCases.
unsigned long keySymbol(ShortcutKey key) {
    switch (key) {
        case ShortcutKey::a: return XK_a;
        case ShortcutKey::b: return XK_b;
        case ShortcutKey::c: return XK_c;
        case ShortcutKey::d: return XK_d;
        case ShortcutKey::e: return XK_e;
        case ShortcutKey::f: return XK_f;
        case ShortcutKey::g: return XK_g;
        case ShortcutKey::h: return XK_h;
        case ShortcutKey::i: return XK_i;
        case ShortcutKey::j: return XK_j;
        case ShortcutKey::k: return XK_k;
        case ShortcutKey::l: return XK_l;
        case ShortcutKey::m: return XK_m;
        case ShortcutKey::n: return XK_n;
        case ShortcutKey::o: return XK_o;
        case ShortcutKey::p: return XK_p;
        case ShortcutKey::q: return XK_q;
        case ShortcutKey::r: return XK_r;
        case ShortcutKey::s: return XK_s;
        case ShortcutKey::t: return XK_t;
        case ShortcutKey::u: return XK_u;
        case ShortcutKey::v: return XK_v;
        case ShortcutKey::w: return XK_w;
        case ShortcutKey::x: return XK_x;
        case ShortcutKey::y: return XK_y;
        case ShortcutKey::z: return XK_z;
        case ShortcutKey::zero: return XK_0;
        case ShortcutKey::one: return XK_1;
        case ShortcutKey::two: return XK_2;
        case ShortcutKey::three: return XK_3;
        case ShortcutKey::four: return XK_4;
        case ShortcutKey::five: return XK_5;
        case ShortcutKey::six: return XK_6;
        case ShortcutKey::seven: return XK_7;
        case ShortcutKey::eight: return XK_8;
        case ShortcutKey::nine: return XK_9;
        case ShortcutKey::period: return XK_period;
        case ShortcutKey::quote: return XK_apostrophe;
        case ShortcutKey::rightBracket: return XK_bracketright;
        case ShortcutKey::semicolon: return XK_semicolon;
        case ShortcutKey::slash: return XK_slash;
        case ShortcutKey::backslash: return XK_backslash;
        case ShortcutKey::comma: return XK_comma;
        case ShortcutKey::equal: return XK_equal;
        case ShortcutKey::grave: return XK_grave;
        case ShortcutKey::leftBracket: return XK_bracketleft;
        case ShortcutKey::minus: return XK_minus;
        case ShortcutKey::section: return XK_section;
        case ShortcutKey::space: return XK_space;
        case ShortcutKey::tab: return XK_Tab;
        case ShortcutKey::return_: return XK_Return;
        // The command keys map to Super and the option keys to Alt, the keys in those positions on
        // a PC keyboard.
        case ShortcutKey::command: return XK_Super_L;
        case ShortcutKey::rightCommand: return XK_Super_R;
        case ShortcutKey::option: return XK_Alt_L;
        case ShortcutKey::rightOption: return XK_Alt_R;
        case ShortcutKey::control: return XK_Control_L;
        case ShortcutKey::rightControl: return XK_Control_R;
        case ShortcutKey::shift: return XK_Shift_L;
        case ShortcutKey::rightShift: return XK_Shift_R;
        // Returning NoSymbol also keeps shortcutKey from ever returning the function key, because
        // that lookup rejects NoSymbol before it searches.
        case ShortcutKey::function: return NoSymbol;
        case ShortcutKey::capsLock: return XK_Caps_Lock;
        case ShortcutKey::pageUp: return XK_Prior;
        case ShortcutKey::pageDown: return XK_Next;
        case ShortcutKey::home: return XK_Home;
        case ShortcutKey::end: return XK_End;
        case ShortcutKey::upArrow: return XK_Up;
        case ShortcutKey::rightArrow: return XK_Right;
        case ShortcutKey::downArrow: return XK_Down;
        case ShortcutKey::leftArrow: return XK_Left;
        case ShortcutKey::f1: return XK_F1;
        case ShortcutKey::f2: return XK_F2;
        case ShortcutKey::f3: return XK_F3;
        case ShortcutKey::f4: return XK_F4;
        case ShortcutKey::f5: return XK_F5;
        case ShortcutKey::f6: return XK_F6;
        case ShortcutKey::f7: return XK_F7;
        case ShortcutKey::f8: return XK_F8;
        case ShortcutKey::f9: return XK_F9;
        case ShortcutKey::f10: return XK_F10;
        case ShortcutKey::f11: return XK_F11;
        case ShortcutKey::f12: return XK_F12;
        case ShortcutKey::f13: return XK_F13;
        case ShortcutKey::f14: return XK_F14;
        case ShortcutKey::f15: return XK_F15;
        case ShortcutKey::f16: return XK_F16;
        case ShortcutKey::f17: return XK_F17;
        case ShortcutKey::f18: return XK_F18;
        case ShortcutKey::f19: return XK_F19;
        case ShortcutKey::f20: return XK_F20;
        case ShortcutKey::keypad0: return XK_KP_0;
        case ShortcutKey::keypad1: return XK_KP_1;
        case ShortcutKey::keypad2: return XK_KP_2;
        case ShortcutKey::keypad3: return XK_KP_3;
        case ShortcutKey::keypad4: return XK_KP_4;
        case ShortcutKey::keypad5: return XK_KP_5;
        case ShortcutKey::keypad6: return XK_KP_6;
        case ShortcutKey::keypad7: return XK_KP_7;
        case ShortcutKey::keypad8: return XK_KP_8;
        case ShortcutKey::keypad9: return XK_KP_9;
        case ShortcutKey::keypadClear: return XK_Num_Lock;
        case ShortcutKey::keypadDecimal: return XK_KP_Decimal;
        case ShortcutKey::keypadDivide: return XK_KP_Divide;
        case ShortcutKey::keypadEnter: return XK_KP_Enter;
        case ShortcutKey::keypadEquals: return XK_KP_Equal;
        case ShortcutKey::keypadMinus: return XK_KP_Subtract;
        case ShortcutKey::keypadMultiply: return XK_KP_Multiply;
        case ShortcutKey::keypadPlus: return XK_KP_Add;
        case ShortcutKey::escape: return XK_Escape;
        // delete_ is the key that erases backwards, so it takes BackSpace, and forwardDelete takes
        // Delete.
        case ShortcutKey::delete_: return XK_BackSpace;
        case ShortcutKey::forwardDelete: return XK_Delete;
        case ShortcutKey::help: return XK_Insert;
        // The media keys come from the XF86 keysym set in XF86keysym.h, not from the core keysym
        // header.
        case ShortcutKey::volumeUp: return XF86XK_AudioRaiseVolume;
        case ShortcutKey::volumeDown: return XF86XK_AudioLowerVolume;
        case ShortcutKey::mute: return XF86XK_AudioMute;
    }
    // Only a value outside the listed enumerators reaches this line, and it is treated like a key
    // that has no keysym.
    return NoSymbol;
}

// Does a linear search over allCases with one keySymbol call per key, so the cost grows with the
// number of shortcut keys.
std::optional<ShortcutKey> shortcutKey(unsigned long symbol) {
    // Capitals fold to lowercase by the fixed gap between the two ranges. XK_A is 0x41 and XK_a is
    // 0x61, so XK_Q (0x51) becomes 0x71, which is XK_q. Only A to Z fold; other shifted keysyms,
    // such as an exclamation mark, match no key.
    if (symbol >= XK_A && symbol <= XK_Z) symbol += XK_a - XK_A;
    // NoSymbol is refused before the search, because otherwise it would match the function key,
    // whose keysym is NoSymbol.
    if (symbol == NoSymbol) return std::nullopt;
    for (ShortcutKey key : shortcut_key::allCases()) {
        if (keySymbol(key) == symbol) return key;
    }
    // Any keysym that no case of the switch produces gives no key.
    return std::nullopt;
}

}  // namespace ovara::x11
