#pragma once

// Main thread. The desktop's window hints as a list of what was asked.

#include <vector>

#include "platform/DesktopWindows.h"

namespace ovara::fakes {

class FakeDesktopWindows final : public DesktopWindows {
public:
    bool compositorRunning() const override { return compositor; }
    void markAsOverlay(NativeWindowId) override {}
    void offerOnlyMoving(NativeWindowId) override {}
    void offerOnlyMovingAndClosing(NativeWindowId) override {}
    void moveToCurrentWorkspace(NativeWindowId window) override { movedToCurrentWorkspace.push_back(window); }
    void setInputRegion(NativeWindowId, const std::vector<WindowPixelRect>& region) override { inputRegion = region; }

    bool compositor = false;
    std::vector<NativeWindowId> movedToCurrentWorkspace;
    std::vector<WindowPixelRect> inputRegion;
};

}  // namespace ovara::fakes
