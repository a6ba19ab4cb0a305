/*
 * Two Xlib/XTEST helpers; each opens its own connection, which the unique_ptr closes on return.
 * moveLetterToSpareKeycode reads the whole keyboard map and picks the highest keycode that has no
 * symbol. It binds the letter's lower and upper case there and unbinds the letter's old keycode.
 * pressWithAlt then presses a keycode with left Alt held, working from the keycode alone.
 */
#include "live_services/X11Keyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

namespace ovara::testing {

int moveLetterToSpareKeycode(const std::string& displayName, char letter) {
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(displayName.c_str()), XCloseDisplay);
    if (!display) return 0;
    const char lower[2] = {letter, 0};
    const KeySym symbol = XStringToKeysym(lower);
    const KeyCode old = XKeysymToKeycode(display.get(), symbol);
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display.get(), &minCode, &maxCode);
    int perCode = 0;
    // Fetches every keycode's symbols at once, perCode per keycode.
    KeySym* map = XGetKeyboardMapping(display.get(), static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (!map) return 0;
    int spare = 0;
    // Searches from maxCode downward and stops at the first empty keycode, so the highest spare
    // one wins.
    for (int code = maxCode; code >= minCode && spare == 0; --code) {
        bool empty = true;
        // The row for a keycode starts at (code - minCode) * perCode; with minCode 8 and perCode
        // 4, code 10 reads entries 8 to 11.
        for (int i = 0; i < perCode; ++i) empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty) spare = code;
    }
    XFree(map);
    // Also returns 0 when the letter had no keycode, leaving the mapping untouched.
    if (spare == 0 || old == 0) return 0;
    KeySym lowerUpper[2];
    XConvertCase(symbol, &lowerUpper[0], &lowerUpper[1]);
    // One keycode with two symbols per code: lower case in the first column, upper case in the
    // second.
    XChangeKeyboardMapping(display.get(), spare, 2, lowerUpper, 1);
    KeySym none[2] = {NoSymbol, NoSymbol};
    // The old keycode is emptied, so the letter is reachable only through the spare one.
    XChangeKeyboardMapping(display.get(), old, 2, none, 1);
    XSync(display.get(), False);
    return spare;
}

bool pressWithAlt(const std::string& displayName, int keycode) {
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(displayName.c_str()), XCloseDisplay);
    if (!display) return false;
    const KeyCode alt = XKeysymToKeycode(display.get(), XK_Alt_L);
    // Alt down, key down, key up, Alt up: the server sees the key pressed while Alt is held.
    XTestFakeKeyEvent(display.get(), alt, True, CurrentTime);
    XTestFakeKeyEvent(display.get(), static_cast<unsigned>(keycode), True, CurrentTime);
    XTestFakeKeyEvent(display.get(), static_cast<unsigned>(keycode), False, CurrentTime);
    XTestFakeKeyEvent(display.get(), alt, False, CurrentTime);
    XSync(display.get(), False);
    return true;
}

}  // namespace ovara::testing
