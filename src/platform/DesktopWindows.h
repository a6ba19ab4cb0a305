#pragma once

// Main thread. What Ovara tells the desktop about its own windows beyond
// what the toolkit has words for, and whether window opacity shows at all.

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/Observable.h"

namespace ovara {

// The platform's id of a top-level window (an X window id).
using NativeWindowId = std::uint64_t;

// A rectangle of a window's own pixels (the server's, unscaled), from its
// top-left corner.
struct WindowPixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Below this alpha a window counts as invisible: it lets input through.
inline constexpr double kInvisibleAlpha = 0.05;

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // A compositing manager draws window opacity; without one a window is
    // either shown or not.
    virtual bool compositorRunning() const = 0;
    // Calls onChange each time a compositing manager starts or quits, after
    // compositorRunning() has the new answer.
    [[nodiscard]] virtual Subscription observeCompositor(std::function<void()> onChange) = 0;
    // Hints for an always-visible overlay, as notifications and on-screen
    // displays carry them: every workspace, above full-screen windows, out of
    // taskbars and pagers. Call before each show, once the native window exists.
    virtual void markAsOverlay(NativeWindowId window) = 0;
    // Lets the user only move the window: a title bar and a border, no close,
    // minimise, maximise or resize.
    virtual void offerOnlyMoving(NativeWindowId window) = 0;
    // The same with a close button: move and close, nothing else.
    virtual void offerOnlyMovingAndClosing(NativeWindowId window) = 0;
    // Asks the window manager to move a window left on another workspace to
    // the one the user is on.
    virtual void moveToCurrentWorkspace(NativeWindowId window) = 0;
    // The window takes the pointer only inside these rectangles; elsewhere
    // clicks reach what lies below. What it draws is not clipped.
    virtual void setInputRegion(NativeWindowId window, const std::vector<WindowPixelRect>& region) = 0;
};

}  // namespace ovara
