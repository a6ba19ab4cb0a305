#pragma once

// Main thread. The main screen and changes to the screen configuration.

#include <functional>
#include <optional>

namespace ovara {

// A rectangle in screen coordinates (top-left origin, y downwards).
struct ScreenRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool operator==(const ScreenRect&) const = default;
};

class ScreenMonitor {
public:
    virtual ~ScreenMonitor() = default;

    // The primary screen's frame; none while there is no screen.
    virtual std::optional<ScreenRect> mainScreen() const = 0;
    // Called on every change: screens added or removed, resized, moved or a
    // new primary. Bursts are the caller's to coalesce. Empty stops the calls.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

}  // namespace ovara
