/*
 * Maps the capture error enum to plain text and to an Error that carries the case as its integer
 * code.
 */
#include "audio/MicrophoneCaptureError.h"

namespace ovara {

const char* description(MicrophoneCaptureError error) {
    switch (error) {
        case MicrophoneCaptureError::noInputAvailable: return "No audio input device available.";
    }
    // Reached only for a value outside the enum's cases.
    return "No audio input device available.";
}

Error toError(MicrophoneCaptureError error) {
    return Error{"MicrophoneCaptureError", static_cast<int>(error), description(error)};
}

}  // namespace ovara
