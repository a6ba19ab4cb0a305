// Main thread.
#include "app/HotkeyManager.h"

#include <string>

#include "runtime/Log.h"
#include "values/ShortcutText.h"

namespace ovara {

HotkeyManager::HotkeyManager(GlobalHotkeyService& service, Session session)
    : service_(service), session_(std::move(session)) {}

HotkeyManager::~HotkeyManager() { hotKey_.reset(); }

bool HotkeyManager::registerHotkey(ShortcutKey key, ModifierFlags modifiers) {
    // The new combination is taken while the old one is still held, so a
    // refusal leaves the user's working hotkey in place instead of a dead key.
    auto fresh = service_.registerHotkey({shortcut_key::virtualKeyCode(key), hotkeyModifierBits(modifiers)});
    const bool active = fresh->isActive();
    if (!active) {
        // Named as the settings show it.
        log::warning(log::Category::hotkey, "the system refused the hotkey " + shortcutText(key, modifiers) +
                                                ": another program holds it (or this keyboard has no such key)" +
                                                (hotKey_ ? "; the previous hotkey stays" : "; it will not fire"));
        if (hotKey_) return false;
    }
    fresh->setKeyDownHandler(lifetime_.weakly([this] { toggle(); }));
    hotKey_ = std::move(fresh);  // the old registration goes after the new one holds
    return active;
}

void HotkeyManager::toggle() {
    if (!session_.pillState || !session_.startListening || !session_.stopListening) return;
    // The pill, not isListening, decides: a start under way keeps the pill
    // collapsed, and a second press lands in startListening(), which ignores it.
    if (session_.pillState() != PillState::collapsed) {
        session_.stopListening();
    } else {
        session_.startListening();
    }
}

}  // namespace ovara
