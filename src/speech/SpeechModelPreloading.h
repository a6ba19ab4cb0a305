#pragma once

#include <functional>
#include <string>

#include "runtime/Callback.h"

namespace ovara {

// The speech-model preparation that the analyzer back end offers to the
// session's language handling.
class SpeechModelPreloading {
public:
    virtual ~SpeechModelPreloading() = default;

    // Called on the main thread with the locale whose model failed to install.
    Callback<const std::string&> onInstallFailure;

    // Returns at once. onDownloadStart / onDownloadEnd run on the main thread
    // (see the analyzer back end); nothing is called when the model is there.
    virtual void preload(const std::string& locale, std::function<void()> onDownloadStart,
                         std::function<void()> onDownloadEnd) = 0;
};

}  // namespace ovara
