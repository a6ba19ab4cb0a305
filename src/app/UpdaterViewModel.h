#pragma once

#include <functional>
#include <memory>

#include "platform/SoftwareUpdater.h"

namespace ovara {

// The updater's delegate: calls onUpdateCycleFinished when a cycle ends and
// ignores what the updater says about it, errors included.
class UpdaterDelegateProxy final : public SoftwareUpdaterDelegate {
public:
    std::function<void()> onUpdateCycleFinished;

    void updateCycleFinished(UpdateCheckKind kind, const std::optional<Error>& error) override;
};

// The update model: the standard updater controller and its delegate. The
// controller starts while the model is built.
class UpdaterViewModel {
public:
    explicit UpdaterViewModel(const SoftwareUpdaterFactory& makeUpdater);
    UpdaterViewModel(const UpdaterViewModel&) = delete;
    UpdaterViewModel& operator=(const UpdaterViewModel&) = delete;

    SoftwareUpdater& updaterController() { return *updaterController_; }
    UpdaterDelegateProxy& delegateProxy() { return *delegateProxy_; }

private:
    // The proxy is declared first so that it outlives the controller that calls it.
    std::unique_ptr<UpdaterDelegateProxy> delegateProxy_;
    std::unique_ptr<SoftwareUpdater> updaterController_;
};

}  // namespace ovara
