#pragma once

#include <cstdint>
#include <string>

#include "runtime/Error.h"

namespace ovara {

struct SystemAudioCaptureError {
    enum class Case { tapCreationFailed, aggregateDeviceFailed, ioProcFailed, startFailed, noDeviceAvailable, formatError };

    Case kind;
    std::int32_t status = 0;  // for the cases that carry one

    // Plain (not localized) description, status in decimal.
    std::string description() const;
    Error toError() const;
    friend bool operator==(const SystemAudioCaptureError&, const SystemAudioCaptureError&) = default;
};

}  // namespace ovara
