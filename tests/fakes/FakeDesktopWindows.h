#pragma once

// Main thread. The desktop's window hints as a list of what was asked, and
// a compositor the test starts and stops by writing `compositor`.

#include <functional>
#include <vector>

#include "platform/DesktopWindows.h"
#include "runtime/Observable.h"

namespace ovara::fakes {

class FakeDesktopWindows final : public DesktopWindows {
public:
    bool compositorRunning() const override { return compositor.peek(); }
    Subscription observeCompositor(std::function<void()> onChange) override {
        return compositor.observe(std::move(onChange));
    }
    void markAsOverlay(NativeWindowId) override {}
    void offerOnlyMoving(NativeWindowId) override {}
    void offerOnlyMovingAndClosing(NativeWindowId) override {}
    void moveToCurrentWorkspace(NativeWindowId window) override { movedToCurrentWorkspace.push_back(window); }
    void setInputRegion(NativeWindowId, const std::vector<WindowPixelRect>& region) override { inputRegion = region; }

    Observable<bool> compositor{false};
    std::vector<NativeWindowId> movedToCurrentWorkspace;
    std::vector<WindowPixelRect> inputRegion;
};

}  // namespace ovara::fakes
