#pragma once

#include <memory>
#include <optional>

#include "platform/SoftwareUpdater.h"

namespace ovara::fakes {

// An updater controller that counts checks; the test ends cycles with finishCycle().
class FakeUpdater final : public SoftwareUpdater {
public:
    FakeUpdater(bool started, SoftwareUpdaterDelegate* delegate) : started(started), delegate(delegate) {}

    void checkForUpdates() override {
        if (!checking) ++userChecks;
        checking = true;
    }
    bool canCheckForUpdates() const override { return !checking; }

    // Ends the running (or a background) cycle and tells the delegate.
    void finishCycle(std::optional<Error> error = std::nullopt) {
        const auto kind = checking ? UpdateCheckKind::userInitiated : UpdateCheckKind::background;
        checking = false;
        if (delegate) delegate->updateCycleFinished(kind, error);
    }

    bool started;
    SoftwareUpdaterDelegate* delegate;
    bool checking = false;
    int userChecks = 0;
};

// A factory that keeps a pointer to the updater it made, for the test to drive.
struct FakeUpdaterFactory {
    FakeUpdater* made = nullptr;
    SoftwareUpdaterFactory factory() {
        return [this](bool start, SoftwareUpdaterDelegate* delegate) {
            auto updater = std::make_unique<FakeUpdater>(start, delegate);
            made = updater.get();
            return updater;
        };
    }
};

}  // namespace ovara::fakes
