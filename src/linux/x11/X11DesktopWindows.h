#pragma once

// Main thread. Our windows' hints to the X window manager and compositor, on
// the connection Qt draws them with, so each request follows the window's
// creation in order. Does nothing where Qt does not run on X11.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/DesktopWindows.h"
#include "runtime/Observable.h"

namespace ovara::x11 {

class X11CompositorWatch;

class X11DesktopWindows final : public DesktopWindows {
public:
    // May be made before the Qt application: the compositor is followed from
    // the first question asked with one running.
    X11DesktopWindows();
    ~X11DesktopWindows() override;
    X11DesktopWindows(const X11DesktopWindows&) = delete;
    X11DesktopWindows& operator=(const X11DesktopWindows&) = delete;

    // Whether a compositing manager owns _NET_WM_CM_S<screen>, as the server
    // last reported: no round trip after the first.
    bool compositorRunning() const override;
    Subscription observeCompositor(std::function<void()> onChange) override;
    // _NET_WM_WINDOW_TYPE_NOTIFICATION, _NET_WM_STATE_ABOVE, _STICKY,
    // _SKIP_TASKBAR and _SKIP_PAGER and _NET_WM_DESKTOP 0xFFFFFFFF, kept with
    // the states Qt writes itself; _COMPTON_SHADOW 0. The window should also bypass the window
    // manager (override-redirect): no window manager lifts a managed window
    // over a focused full-screen one, and an unmanaged one belongs to no
    // workspace, whichever window manager runs or restarts.
    void markAsOverlay(NativeWindowId window) override;
    // _MOTIF_WM_HINTS: move only, title and border.
    void offerOnlyMoving(NativeWindowId window) override;
    // _MOTIF_WM_HINTS: move and close only, title and border. Qt writes the
    // hints again whenever the window's flags change.
    void offerOnlyMovingAndClosing(NativeWindowId window) override;
    // A _NET_WM_DESKTOP request for _NET_CURRENT_DESKTOP, as pagers send it.
    void moveToCurrentWorkspace(NativeWindowId window) override;
    // The SHAPE extension's input region, apart from the bounding one that
    // would cut the window's drawing. Qt writes its own when the window's
    // WindowTransparentForInput flag changes: set this one after.
    void setInputRegion(NativeWindowId window, const std::vector<WindowPixelRect>& region) override;

private:
    // Starts following the compositor once a Qt application runs on X11.
    void watchCompositor() const;

    std::atomic<bool> shapeMissingSaid_{false};
    // What the watch last said; false while there is none. Kept apart from
    // it so that observers may come before it starts.
    mutable Observable<bool> compositor_{false};
    mutable std::unique_ptr<X11CompositorWatch> compositorWatch_;
};

}  // namespace ovara::x11
