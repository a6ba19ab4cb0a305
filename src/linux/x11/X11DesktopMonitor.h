#pragma once

// Main thread for the interface; a thread of its own reads the display.
// Watches the whole desktop on a private X connection: every left-button
// press (XInput2 raw events on the root window, with the pointer read by
// XQueryPointer at that moment) and every change of the active window
// (_NET_ACTIVE_WINDOW, named by its WM_CLASS, ours when its _NET_WM_PID is
// this process). Handlers run on the main queue. Without a display nothing
// arrives.

#include <functional>
#include <memory>
#include <string>

#include "platform/ActiveApplicationMonitor.h"
#include "platform/MouseMonitor.h"
#include "runtime/Lifetime.h"
#include "runtime/MainQueue.h"

namespace ovara::x11 {

class X11DesktopMonitor final : public ActiveApplicationMonitor {
public:
    // An empty display name means $DISPLAY.
    explicit X11DesktopMonitor(MainQueue& mainQueue, const std::string& displayName = {});
    ~X11DesktopMonitor() override;
    X11DesktopMonitor(const X11DesktopMonitor&) = delete;
    X11DesktopMonitor& operator=(const X11DesktopMonitor&) = delete;

    bool isConnected() const;

    void setActivationHandler(std::function<void(const ActivatedApplication&)> handler) override;
    // Each left press anywhere, ours included.
    void setLeftDownHandler(std::function<void()> handler);
    // Where the pointer was at the last press (read when it happened, so the
    // main thread never waits for the server).
    ScreenPoint lastPressLocation() const;

private:
    class Connection;

    MainQueue& mainQueue_;
    std::function<void(const ActivatedApplication&)> onActivation_;
    std::function<void()> onLeftDown_;
    ScreenPoint lastPress_;  // main thread
    Lifetime lifetime_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace ovara::x11
