#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "runtime/Error.h"

namespace ovara {

// Why an update cycle ran.
enum class UpdateCheckKind { userInitiated, background };

// Told when an update cycle has finished, on the main thread.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;
    virtual void updateCycleFinished(UpdateCheckKind kind, const std::optional<Error>& error) = 0;
};

// The standard updater controller: it starts when created (when asked to),
// checks on its own schedule, and offers a user-initiated check that brings
// its own interface.
class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;
    // Main thread. Starts a user-initiated check; ignored while one runs.
    virtual void checkForUpdates() = 0;
    virtual bool canCheckForUpdates() const = 0;
};

// Makes the controller: start at once or not, and the delegate it reports
// to (which must outlive it).
using SoftwareUpdaterFactory =
    std::function<std::unique_ptr<SoftwareUpdater>(bool startUpdater, SoftwareUpdaterDelegate* delegate)>;

}  // namespace ovara
