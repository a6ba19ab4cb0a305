#pragma once

#include <functional>
#include <memory>

#include "values/AudioSource.h"
#include "values/ModifierFlags.h"
#include "values/ShortcutKey.h"
#include "platform/GlobalHotkeyService.h"
#include "runtime/Lifetime.h"

namespace ovara {

// Binds the user's hotkey to the system-wide hot-key service so that pressing
// it anywhere toggles listening. Holds at most one registration and replaces
// it when a new combination is recorded. Main thread only.
class HotkeyManager {
public:
    // What the manager needs of the session state; a press does nothing
    // while any of the three is missing.
    struct Session {
        std::function<PillState()> pillState;
        std::function<void()> startListening;
        std::function<void()> stopListening;
    };

    HotkeyManager(GlobalHotkeyService& service, Session session);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Withdraws the current combination, then registers the new one. A
    // combination the platform refuses is kept silently: it never fires.
    void registerHotkey(ShortcutKey key, ModifierFlags modifiers);

    // The current registration, if any.
    const GlobalHotkey* hotKey() const { return hotKey_.get(); }

private:
    void toggle();

    GlobalHotkeyService& service_;
    std::unique_ptr<GlobalHotkey> hotKey_;
    Session session_;
    Lifetime lifetime_;
};

}  // namespace ovara
