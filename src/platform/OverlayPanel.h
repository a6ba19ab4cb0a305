#pragma once

// Main thread. The caption overlay's window as its controller drives it.

#include "platform/ScreenMonitor.h"

namespace ovara {

class OverlayPanel {
public:
    virtual ~OverlayPanel() = default;

    // Clicks pass through to the windows below while set.
    virtual void setIgnoresMouse(bool ignores) = 0;
    // 0 makes the panel invisible, 1 shows it; it stays where it is either way.
    virtual void setAlpha(double alpha) = 0;
    virtual void setFrame(ScreenRect frame) = 0;
};

}  // namespace ovara
