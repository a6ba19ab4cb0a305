#pragma once

// Main thread. An X desktop of this test process alone: an Xvfb found with
// -displayfd, openbox on it, and a connection of the test's own to look at
// it (windows, focus, pixels) and to drive it through xdotool. Compositors,
// terminals and probe windows come and go per test; the desktop lives as
// long as the program's Qt application.

#include <sys/types.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live_overlay/ChildProcess.h"

struct _XDisplay;

namespace ovara::testing {

using XWindowId = unsigned long;

class PrivateDesktop {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;

    PrivateDesktop();
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // The server and the window manager are up.
    bool ready() const { return ready_; }
    // ":<number>".
    const std::string& display() const { return display_; }

    XWindowId activeWindow() const;
    // The window holding the keyboard focus, or the top-level client containing it.
    XWindowId focusedClient() const;
    // The class part of WM_CLASS, empty when there is none.
    std::string windowClass(XWindowId window) const;
    // The first client the window manager manages with this class.
    std::optional<XWindowId> findClient(const std::string& windowClass) const;
    // The windows the window manager manages.
    std::vector<XWindowId> clients() const;
    // The same as the window manager stacks them, bottom first.
    std::vector<XWindowId> clientStacking() const;
    bool isManaged(XWindowId window) const;
    bool isViewable(XWindowId window) const;
    // The window's rectangle on the root window.
    QRect geometry(XWindowId window) const;
    bool hasNetState(XWindowId window, const char* state) const;
    // The process the window says it belongs to (_NET_WM_PID), 0 when it does not say.
    unsigned long windowPid(XWindowId window) const;
    // The window's _NET_WM_DESKTOP, if it has one (0xFFFFFFFF: every desktop).
    std::optional<unsigned long> windowDesktop(XWindowId window) const;
    // The functions a window's _MOTIF_WM_HINTS offer, if it names them.
    std::optional<unsigned long> motifFunctions(XWindowId window) const;
    // _NET_CURRENT_DESKTOP.
    unsigned long currentDesktop() const;
    // Restarts openbox in place and waits until it manages the screen again.
    bool restartWindowManager() const;
    bool compositorRunning() const;
    // What the screen shows in `area`.
    QImage grab(QRect area) const;
    QImage grab() const { return grab({0, 0, kWidth, kHeight}); }

    // Waits up to `limit` for anything from the server on the test's connection.
    void waitForEvents(std::chrono::milliseconds limit) const;

    // xdotool on this display; true when it succeeded.
    bool xdotool(std::vector<std::string> args) const;
    bool click(QPoint at, int button) const;
    bool activate(XWindowId window) const;
    bool xrandr(std::vector<std::string> args) const;

    // xcompmgr, until the returned process ends; wait for compositorRunning().
    std::unique_ptr<ChildProcess> startCompositor() const;
    std::unique_ptr<ChildProcess> startTerminal(QPoint at) const;
    // An xterm covering the whole screen (_NET_WM_STATE_FULLSCREEN).
    std::unique_ptr<ChildProcess> startFullScreenTerminal() const;

private:
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
    std::string display_;
    _XDisplay* x_ = nullptr;
    bool ready_ = false;
};

// A plain window of another client (its own connection), white and
// undecorated, that records the presses it receives. It names no process
// unless given one (_NET_WM_PID, with this machine's WM_CLIENT_MACHINE).
class ProbeWindow {
public:
    ProbeWindow(const PrivateDesktop& desktop, QRect frame, std::optional<pid_t> pid = std::nullopt,
                const std::string& windowClass = "OvaraProbe");
    ~ProbeWindow();
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;

    XWindowId id() const { return window_; }
    // Reads what has arrived; call while waiting.
    void pump();
    // Root positions of the presses received so far, by button.
    std::vector<QPoint> presses(int button) const;
    // Their server times.
    std::vector<std::uint32_t> pressTimes(int button) const;

private:
    struct Press {
        int button;
        QPoint at;
        std::uint32_t time;
    };
    _XDisplay* x_ = nullptr;
    XWindowId window_ = 0;
    std::vector<Press> presses_;
};

// The structure changes of top-level windows as a compositor hears of them
// (root's substructure events), on a connection of its own.
class RootWatch {
public:
    enum class Change { configured, mapped };

    explicit RootWatch(const PrivateDesktop& desktop);
    ~RootWatch();
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    // Reads what has arrived; call while waiting.
    void pump();
    // What happened to this window so far, in order.
    std::vector<Change> changes(XWindowId window) const;

private:
    _XDisplay* x_ = nullptr;
    std::vector<std::pair<XWindowId, Change>> changes_;
};

}  // namespace ovara::testing
