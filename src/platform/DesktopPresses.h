#pragma once

// Main thread. Left-button presses anywhere on the desktop, whichever
// application's window they are delivered to.

#include <cstdint>
#include <functional>

#include "platform/MouseMonitor.h"

namespace ovara {

struct DesktopPress {
    // Where the pointer was, in device pixels of the whole desktop.
    ScreenPoint at;
    // The display server's time of the press, in milliseconds; the toolkit's
    // event for the same press carries the same time, and an application the
    // press brought forward names it by this time.
    std::uint32_t serverTime = 0;
};

class DesktopPressMonitor {
public:
    virtual ~DesktopPressMonitor() = default;

    // Called for each left press, ours included. Empty stops the calls.
    virtual void setLeftPressHandler(std::function<void(const DesktopPress&)> handler) = 0;
};

}  // namespace ovara
