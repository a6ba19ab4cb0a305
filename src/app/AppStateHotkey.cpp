// Main thread. The global hotkey as the user recorded it, and its preferences.
#include <charconv>
#include <string>

#include "app/AppState.h"
#include "runtime/Log.h"

namespace ovara {

namespace {

template <typename Number>
std::optional<Number> parseNumber(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    Number value{};
    const char* end = text->data() + text->size();
    auto [ptr, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

constexpr std::size_t kLongestDisplayString = 64;

}  // namespace

void AppState::loadSavedHotkey() {
    const auto code = preferences_.stringValue(kHotkeyKeyCodeKey);
    const auto bits = preferences_.stringValue(kHotkeyModifiersKey);
    const auto text = preferences_.stringValue(kHotkeyDisplayStringKey);
    if (!code && !bits && !text) return;  // never changed: the default stays
    const auto keyCode = parseNumber<std::uint32_t>(code);
    const auto key = keyCode ? shortcut_key::fromVirtualKeyCode(*keyCode) : std::nullopt;
    const auto raw = parseNumber<std::uint64_t>(bits);
    const ModifierFlags modifiers{raw.value_or(0)};
    // A hotkey needs a modifier; anything else in the file is not ours.
    const bool usable = key && raw && !modifiers.empty() && modifiers.shortcutFlags() == modifiers && text &&
                        !text->empty() && text->size() <= kLongestDisplayString;
    if (!usable) {
        log::warning(log::Category::hotkey, "saved hotkey (key code " + log::quoted(code.value_or("")) + ", modifiers " +
                                                log::quoted(bits.value_or("")) + ", text " +
                                                log::quoted(text.value_or("")) + ") is unusable; using " +
                                                hotkeyDisplayString.peek());
        return;
    }
    hotkeyKey.set(*key);
    hotkeyModifiers.set(modifiers);
    hotkeyDisplayString.set(*text);
}

bool AppState::changeHotkey(ShortcutKey key, ModifierFlags modifiers, const std::string& displayString) {
    OVARA_ASSERT_MAIN_THREAD();
    // Registered before anything is stored, so a combination another
    // application holds never replaces the working one, here or on disk.
    if (const auto& changed = onHotkeyChanged.peek(); changed && !changed(key, modifiers)) return false;
    hotkeyKey = key;
    hotkeyModifiers = modifiers;
    hotkeyDisplayString = displayString;
    preferences_.setString(kHotkeyKeyCodeKey, std::to_string(shortcut_key::virtualKeyCode(key)));
    preferences_.setString(kHotkeyModifiersKey, std::to_string(modifiers.shortcutFlags().rawValue));
    preferences_.setString(kHotkeyDisplayStringKey, displayString);
    return true;
}

}  // namespace ovara
