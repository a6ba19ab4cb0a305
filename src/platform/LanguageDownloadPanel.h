#pragma once

#include <functional>
#include <string>

#include "platform/TranslationServices.h"

// Main thread only.
namespace ovara {

// The one panel that downloads what a translation configuration needs.
class LanguageDownloadPanel {
public:
    virtual ~LanguageDownloadPanel() = default;

    // Replaces whatever the panel showed and starts the download. Exactly one
    // of the two callbacks ends each request, on the main thread: onComplete
    // when the download succeeded, onDismiss when the request ended without
    // success (closed, failed, or replaced by a later show). A request closed
    // by the user keeps downloading and may still call onComplete after its
    // onDismiss.
    virtual void show(const TranslationSessionConfiguration& configuration, std::function<void()> onComplete,
                      std::function<void()> onDismiss) = 0;
};

// The window behind the panel: a small titled window with a spinner and
// "Downloading…" or a check mark and "Language ready".
class LanguageDownloadSurface {
public:
    virtual ~LanguageDownloadSurface() = default;

    // Centres the window at full opacity above every other Ovara window and
    // makes it active.
    virtual void present() = 0;
    virtual void setDone(bool done) = 0;
    // The language the window names while it downloads ("Downloading
    // French…"); empty: none.
    virtual void setLanguageName(const std::string& name) { (void)name; }
    // Fades to nearly transparent; a display without a compositor keeps the
    // window as it is.
    virtual void fadeOut() = 0;
    virtual void hide() = 0;
    // Called when the user closes the window; the window is already hidden.
    virtual void setCloseHandler(std::function<void()> handler) = 0;
};

}  // namespace ovara
