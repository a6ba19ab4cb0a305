#pragma once

#include "runtime/Error.h"

namespace ovara {

enum class MicrophoneCaptureError { noInputAvailable };

// Plain (not localized) description of the case.
const char* description(MicrophoneCaptureError error);
Error toError(MicrophoneCaptureError error);

}  // namespace ovara
