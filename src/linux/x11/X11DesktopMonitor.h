#pragma once

// Main thread for the interface; a thread of its own reads the display.
// Watches the whole desktop on a private X connection: every left-button
// press (XInput2 raw events on the root window, with the pointer read by
// XQueryPointer at that moment) and every change of the application in
// front (_NET_ACTIVE_WINDOW; an application is a process on a machine,
// _NET_WM_PID with WM_CLIENT_MACHINE, or the WM_CLASS of a window naming no
// process; named by its WM_CLASS, ours when its _NET_WM_PID is this
// process). Ovara's own windows take the focus while the user works in
// them: they pass through (see ApplicationSwitches). A window manager
// focuses the window a press lands on: when the change of active window
// that follows a press is to the application of the client under the
// pointer (the top-level window XQueryPointer names, or the window below it
// with WM_STATE), the activation names that press. Handlers run on the main
// queue, presses and activations in the order the server sent them.
// Without a display nothing arrives.

#include <functional>
#include <memory>
#include <string>

#include "platform/ActiveApplicationMonitor.h"
#include "platform/DesktopPresses.h"
#include "runtime/Lifetime.h"
#include "runtime/MainQueue.h"

namespace ovara::x11 {

class X11DesktopMonitor final : public ActiveApplicationMonitor, public DesktopPressMonitor {
public:
    // An empty display name means $DISPLAY.
    explicit X11DesktopMonitor(MainQueue& mainQueue, const std::string& displayName = {});
    ~X11DesktopMonitor() override;
    X11DesktopMonitor(const X11DesktopMonitor&) = delete;
    X11DesktopMonitor& operator=(const X11DesktopMonitor&) = delete;

    bool isConnected() const;

    void setActivationHandler(std::function<void(const ActivatedApplication&)> handler) override;
    // The pointer is read when the press happens, so the main thread never
    // waits for the server.
    void setLeftPressHandler(std::function<void(const DesktopPress&)> handler) override;

private:
    class Connection;

    MainQueue& mainQueue_;
    std::function<void(const ActivatedApplication&)> onActivation_;
    std::function<void(const DesktopPress&)> onLeftPress_;
    Lifetime lifetime_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace ovara::x11
