// Any thread: the shortcut texts are pure functions.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "values/ModifierFlags.h"
#include "values/ShortcutKey.h"
#include "values/ShortcutText.h"

using namespace ovara;

namespace {

// Every key reads as Linux writes it: plain text, no macOS symbols, and no
// two keys alike except the left and right copies of a modifier.
TEST(ShortcutTextTest, KeyNamesArePlainAndTellKeysApart) {
    std::map<std::string, int> uses;
    for (ShortcutKey key : shortcut_key::allCases()) {
        std::string name = shortcutKeyName(key);
        ASSERT_FALSE(name.empty());
        for (unsigned char c : name) {
            if (name == "\u00A7") break;  // the section key prints its own sign
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << shortcut_key::name(key) << " reads " << name;
        }
        ++uses[name];
    }
    const std::set<std::string> pairs{"Super", "Alt", "Ctrl", "Shift"};
    for (const auto& [name, count] : uses) EXPECT_EQ(count, pairs.count(name) ? 2 : 1) << name;
}

TEST(ShortcutTextTest, ModifiersComeInTheirFixedOrder) {
    auto all = ModifierFlags::command() | ModifierFlags::shift() | ModifierFlags::option() | ModifierFlags::control() |
               ModifierFlags::capsLock();
    EXPECT_EQ(shortcutText(ShortcutKey::space, all), "Ctrl+Alt+Shift+Super+Space");
    EXPECT_EQ(shortcutModifiersText(ModifierFlags{}), "");
    EXPECT_EQ(shortcutText(ShortcutKey::f5, {}), "F5");
}

}  // namespace
