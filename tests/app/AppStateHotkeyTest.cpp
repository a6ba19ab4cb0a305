/*
 * Checks that AppState binds a new shortcut only when the onHotkeyChanged hook accepts it, and
 * only then saves the key, modifiers and display text, which a new AppState on the same
 * preferences reads back. A refused change leaves both the state and the store untouched. A saved
 * shortcut that cannot be used falls back to the default Alt+T, and the store is not rewritten.
 */
#include <string>
#include <vector>

#include "AppStateFixture.h"

namespace ovara::testing {
namespace {

using AppStateHotkey = AppStateFixture;

const ModifierFlags kAltShift = ModifierFlags::option() | ModifierFlags::shift();

TEST_F(AppStateHotkey, ATakenHotkeyIsSavedAndReadBackByTheNextRun) {
    std::vector<ShortcutKey> registered;
    app().onHotkeyChanged = [&](ShortcutKey key, ModifierFlags) {
        registered.push_back(key);
        return true;
    };
    // The hook is asked once with the new key, and its true result makes changeHotkey succeed and
    // save.
    ASSERT_TRUE(app().changeHotkey(ShortcutKey::k, kAltShift, "Alt+Shift+K"));
    EXPECT_EQ(registered, std::vector<ShortcutKey>{ShortcutKey::k});

    // Only the state is rebuilt; the fixture's preferences survive, as a store on disk would.
    state.reset();  // quit, then start again on the same preferences
    AppState& next = makeState();
    EXPECT_EQ(next.hotkeyKey.peek(), ShortcutKey::k);
    EXPECT_EQ(next.hotkeyModifiers.peek(), kAltShift);
    EXPECT_EQ(next.hotkeyDisplayString.peek(), "Alt+Shift+K");
}

TEST_F(AppStateHotkey, ARefusedHotkeyChangesNothingAndWritesNothing) {
    app().onHotkeyChanged = [](ShortcutKey, ModifierFlags) { return false; };
    EXPECT_FALSE(app().changeHotkey(ShortcutKey::x, ModifierFlags::control() | ModifierFlags::option(), "Ctrl+Alt+X"));
    EXPECT_EQ(app().hotkeyKey.peek(), ShortcutKey::t);
    EXPECT_EQ(app().hotkeyModifiers.peek(), ModifierFlags::option());
    EXPECT_EQ(app().hotkeyDisplayString.peek(), "Alt+T");
    // An empty store shows that neither the refused change nor construction wrote anything.
    EXPECT_TRUE(preferences.values().empty());
}

TEST_F(AppStateHotkey, AnUnusableSavedHotkeyFallsBackToTheDefaultAndStaysOnDisk) {
    struct Case {
        const char* code;
        const char* modifiers;
        const char* text;
    };
    const std::string k = std::to_string(shortcut_key::virtualKeyCode(ShortcutKey::k));
    const std::string altShift = std::to_string(kAltShift.rawValue);
    // Each case spoils one part: a non-numeric or unknown key code, modifiers of 0, 1 or -5, an
    // empty display text, or missing modifiers.
    for (const Case& c : {Case{"banana", altShift.c_str(), "Alt+Shift+K"}, Case{"999", altShift.c_str(), "Alt+Shift+K"},
                          Case{k.c_str(), "0", "K"}, Case{k.c_str(), "1", "K"}, Case{k.c_str(), "-5", "Alt+K"},
                          Case{k.c_str(), altShift.c_str(), ""}, Case{k.c_str(), nullptr, "Alt+Shift+K"}}) {
        // A fresh store per case, so no earlier case's values can make a later one usable.
        preferences = InMemoryPreferencesStore();
        preferences.setString(kHotkeyKeyCodeKey, c.code);
        if (c.modifiers) preferences.setString(kHotkeyModifiersKey, c.modifiers);
        preferences.setString(kHotkeyDisplayStringKey, c.text);
        const auto before = preferences.values();
        state.reset();
        AppState& s = makeState();
        EXPECT_EQ(s.hotkeyKey.peek(), ShortcutKey::t) << c.code << " " << (c.modifiers ? c.modifiers : "-");
        EXPECT_EQ(s.hotkeyModifiers.peek(), ModifierFlags::option());
        EXPECT_EQ(s.hotkeyDisplayString.peek(), "Alt+T");
        // The unusable values stay stored exactly as they were, including any keys the case left
        // out.
        EXPECT_EQ(preferences.values(), before) << "the file is left for the user, not overwritten";
    }
}

}  // namespace
}  // namespace ovara::testing
