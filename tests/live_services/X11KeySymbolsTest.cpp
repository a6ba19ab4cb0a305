/*
 * Checks the mapping between ShortcutKey values and X keysyms in both directions: keySymbol gives
 * a key's symbol, and shortcutKey maps a symbol back. The first test walks every case; the second
 * pins chosen keys to fixed symbols and checks that a letter's upper case maps back to the same
 * key.
 */
#include <gtest/gtest.h>

#include <set>

#include "linux/x11/X11KeySymbols.h"

using namespace ovara;
using namespace ovara::x11;

namespace {

TEST(X11KeySymbols, EveryKeyButFunctionHasItsOwnSymbol) {
    // Collects each symbol, so a second key that maps to the same symbol fails the insert.
    std::set<unsigned long> seen;
    for (ShortcutKey key : shortcut_key::allCases()) {
        const unsigned long symbol = keySymbol(key);
        if (key == ShortcutKey::function) {
            EXPECT_EQ(symbol, 0u);  // X has no Fn key
            // shortcutKey(0) must yield no key, so no symbol can read back as the function key.
            EXPECT_FALSE(shortcutKey(symbol));
            continue;
        }
        EXPECT_NE(symbol, 0u) << shortcut_key::name(key);
        EXPECT_TRUE(seen.insert(symbol).second) << shortcut_key::name(key) << " shares its symbol";
        // The round trip, symbol back to key, must give the key it started from.
        EXPECT_EQ(shortcutKey(symbol), key) << shortcut_key::name(key);
    }
}

TEST(X11KeySymbols, KeysMatchByName) {
    struct Case {
        ShortcutKey key;
        unsigned long symbol;
    };
    // t, T, Return, keypad Enter, Backspace (the platform's "delete"), Delete, Super_L, F13, mute.
    for (auto [key, symbol] : {Case{ShortcutKey::t, 0x74}, Case{ShortcutKey::return_, 0xff0d},
                               Case{ShortcutKey::keypadEnter, 0xff8d}, Case{ShortcutKey::delete_, 0xff08},
                               Case{ShortcutKey::forwardDelete, 0xffff}, Case{ShortcutKey::command, 0xffeb},
                               Case{ShortcutKey::f13, 0xffca}, Case{ShortcutKey::mute, 0x1008ff12}}) {
        EXPECT_EQ(keySymbol(key), symbol) << shortcut_key::name(key);
    }
    EXPECT_EQ(shortcutKey(0x54), ShortcutKey::t);  // upper-case T
}

}  // namespace
