#include "app/HotkeyManager.h"

namespace ovara {

HotkeyManager::HotkeyManager(GlobalHotkeyService& service, Session session)
    : service_(service), session_(std::move(session)) {}

HotkeyManager::~HotkeyManager() { hotKey_.reset(); }

void HotkeyManager::registerHotkey(ShortcutKey key, ModifierFlags modifiers) {
    // The old combination goes before the new one is taken, so re-recording the
    // same combination never leaves two registrations.
    hotKey_.reset();
    hotKey_ = service_.registerHotkey({shortcut_key::virtualKeyCode(key), hotkeyModifierBits(modifiers)});
    hotKey_->setKeyDownHandler(lifetime_.weakly([this] { toggle(); }));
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
