/*
 * Forwards the updater's end-of-cycle callback to an optional hook, and builds the updater
 * controller around the delegate proxy, throwing when the factory returns nothing.
 */
#include "app/UpdaterViewModel.h"

#include <stdexcept>

namespace ovara {

void UpdaterDelegateProxy::updateCycleFinished(UpdateCheckKind, const std::optional<Error>&) {
    if (onUpdateCycleFinished) onUpdateCycleFinished();
}

UpdaterViewModel::UpdaterViewModel(const SoftwareUpdaterFactory& makeUpdater)
    : delegateProxy_(std::make_unique<UpdaterDelegateProxy>()),
      updaterController_(makeUpdater(true, delegateProxy_.get())) {
    if (!updaterController_) throw std::invalid_argument("UpdaterViewModel needs an updater");
}

}  // namespace ovara
