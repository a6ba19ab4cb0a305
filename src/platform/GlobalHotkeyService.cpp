#include "platform/GlobalHotkeyService.h"

#include <vector>

namespace ovara {

GlobalHotkey::GlobalHotkey(GlobalHotkeyService& service, HotkeyCombination combination, std::uint64_t id)
    : service_(service), combination_(combination), id_(id) {}

GlobalHotkey::~GlobalHotkey() { service_.withdraw(id_); }

bool GlobalHotkey::isActive() const {
    auto it = service_.holders_.find(combination_);
    return it != service_.holders_.end() && it->second.taken;
}

std::unique_ptr<GlobalHotkey> GlobalHotkeyService::registerHotkey(HotkeyCombination combination,
                                                                  GlobalHotkey::Handler keyDown,
                                                                  GlobalHotkey::Handler keyUp) {
    std::unique_ptr<GlobalHotkey> hotkey(new GlobalHotkey(*this, combination, nextId_++));
    hotkey->setKeyDownHandler(std::move(keyDown));
    hotkey->setKeyUpHandler(std::move(keyUp));
    live_[hotkey->id_] = hotkey.get();
    // The platform holds a combination once however many registrations share
    // it; one it refused before is asked for again (its holder may have gone).
    Holding& holding = holders_[combination];
    ++holding.registrations;
    if (!holding.taken) holding.taken = grab(combination);
    return hotkey;
}

void GlobalHotkeyService::withdraw(std::uint64_t id) {
    auto it = live_.find(id);
    if (it == live_.end()) return;
    const HotkeyCombination combination = it->second->combination();
    live_.erase(it);
    auto holder = holders_.find(combination);
    if (holder != holders_.end() && --holder->second.registrations == 0) {
        const bool taken = holder->second.taken;
        holders_.erase(holder);
        if (taken) ungrab(combination);
    }
}

void GlobalHotkeyService::deliverKeyDown(HotkeyCombination combination) { deliver(combination, true); }
void GlobalHotkeyService::deliverKeyUp(HotkeyCombination combination) { deliver(combination, false); }

void GlobalHotkeyService::deliver(HotkeyCombination combination, bool down) {
    // A handler may release registrations (its own included): collect ids
    // first and look each one up again before calling it.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, hotkey] : live_) {
        if (hotkey->combination() == combination) ids.push_back(id);
    }
    for (auto id : ids) {
        auto it = live_.find(id);
        if (it == live_.end()) continue;
        GlobalHotkey::Handler handler = down ? it->second->keyDown_ : it->second->keyUp_;
        if (handler) handler();
    }
}

}  // namespace ovara
