#pragma once

// Main thread. What Ovara tells the desktop about its own windows beyond
// what the toolkit has words for, and whether window opacity shows at all.

#include <cstdint>

namespace ovara {

// The platform's id of a top-level window (an X window id).
using NativeWindowId = std::uint64_t;

// Below this alpha a window counts as invisible: it lets input through.
inline constexpr double kInvisibleAlpha = 0.05;

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // A compositing manager draws window opacity; without one a window is
    // either shown or not.
    virtual bool compositorRunning() const = 0;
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
};

}  // namespace ovara
