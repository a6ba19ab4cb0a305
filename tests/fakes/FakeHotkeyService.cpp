/*
 * Tracks the grabbed combinations. grab logs '+' even when refused, ungrab logs '-' even when
 * nothing is held, and press sends down then up only for grabbed combinations.
 */
#include "fakes/FakeHotkeyService.h"

namespace ovara::fakes {

void FakeHotkeyService::press(HotkeyCombination combination) {
    if (!grabbed_.contains(combination)) return;
    deliverKeyDown(combination);
    deliverKeyUp(combination);
}

bool FakeHotkeyService::grab(HotkeyCombination combination) {
    history_.emplace_back('+', combination);
    if (refused_.contains(combination)) return false;
    grabbed_.insert(combination);
    return true;
}

void FakeHotkeyService::ungrab(HotkeyCombination combination) {
    history_.emplace_back('-', combination);
    grabbed_.erase(combination);
}

}  // namespace ovara::fakes
