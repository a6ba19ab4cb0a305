/*
 * Turns a capture failure into an Error built from the type name, the Case's enum position as a
 * number, and a message naming the failed step with the status in decimal.
 */
#include "audio/SystemAudioCaptureError.h"

namespace ovara {

std::string SystemAudioCaptureError::description() const {
    // Computed for every kind, though noDeviceAvailable and formatError leave it out.
    const std::string code = std::to_string(status);
    switch (kind) {
        case Case::tapCreationFailed:
            return "Failed to create audio tap (error " + code +
                   "). Check that the sound server is running and that Ovara may record from the output's monitor.";
        case Case::aggregateDeviceFailed: return "Failed to create aggregate audio device (error " + code + ").";
        case Case::ioProcFailed: return "Failed to create audio I/O proc (error " + code + ").";
        case Case::startFailed: return "Failed to start audio capture (error " + code + ").";
        case Case::noDeviceAvailable: return "No audio output device available.";
        case Case::formatError: return "Failed to read audio tap format.";
    }
    // Reached only for a value outside the named cases; it reuses the format-error text.
    return "Failed to read audio tap format.";
}

Error SystemAudioCaptureError::toError() const {
    return Error{"SystemAudioCaptureError", static_cast<int>(kind), description()};
}

}  // namespace ovara
