#pragma once

// Main thread. Left-button presses anywhere on screen, for the overlay's
// collapsed pill, which lets the mouse through.

#include <cstdint>
#include <functional>

namespace ovara {

// A point in screen coordinates: origin at the top left of the virtual
// desktop, y growing downwards.
struct ScreenPoint {
    double x = 0.0;
    double y = 0.0;
};

class MouseMonitor {
public:
    virtual ~MouseMonitor() = default;

    // Presses delivered to other applications' windows; they reach those
    // windows whatever the handler does. The handler gets the press's server
    // time, by which an activation names the press that caused it
    // (ActivatedApplication::broughtForwardByPress). Empty removes the monitor.
    virtual void setGlobalLeftDownHandler(std::function<void(std::uint32_t pressTime)> handler) = 0;
    // Presses delivered to this application's windows; a handler returning
    // true consumes the press. Empty removes the monitor.
    virtual void setLocalLeftDownHandler(std::function<bool()> handler) = 0;
    // Where the pointer is now (not where a press happened).
    virtual ScreenPoint pointerLocation() const = 0;
};

}  // namespace ovara
