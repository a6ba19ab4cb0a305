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

    // Registers the new combination, then withdraws the current one. When the
    // platform refuses the new one (another application holds it) the current
    // registration stays and this returns false; the very first combination
    // is kept even when refused, as there is nothing to fall back to.
    bool registerHotkey(ShortcutKey key, ModifierFlags modifiers);

    // The current registration, if any.
    const GlobalHotkey* hotKey() const { return hotKey_.get(); }

    // What a press does: starts listening from the collapsed pill, stops it otherwise.
    void toggle();

private:

    GlobalHotkeyService& service_;
    std::unique_ptr<GlobalHotkey> hotKey_;
    Session session_;
    Lifetime lifetime_;
};

}  // namespace ovara
