#pragma once

#include <set>
#include <vector>

#include "platform/GlobalHotkeyService.h"

namespace ovara::fakes {

// A hot-key service whose platform side is a set of grabbed combinations;
// press() plays the role of the user pressing keys anywhere.
class FakeHotkeyService final : public GlobalHotkeyService {
public:
    // Combinations another application holds: grabbing them fails.
    void refuse(HotkeyCombination combination) { refused_.insert(combination); }
    // The other application let the combination go.
    void stopRefusing(HotkeyCombination combination) { refused_.erase(combination); }

    // Delivers a press (down, then up) when the platform holds the combination,
    // as a real hot-key service would; otherwise nothing happens.
    void press(HotkeyCombination combination);

    const std::set<HotkeyCombination>& grabbed() const { return grabbed_; }
    // Every grab and ungrab in order, as ("+"|"-", combination).
    const std::vector<std::pair<char, HotkeyCombination>>& history() const { return history_; }

protected:
    bool grab(HotkeyCombination combination) override;
    void ungrab(HotkeyCombination combination) override;

private:
    std::set<HotkeyCombination> refused_;
    std::set<HotkeyCombination> grabbed_;
    std::vector<std::pair<char, HotkeyCombination>> history_;
};

}  // namespace ovara::fakes
