#pragma once

// Main thread. Follows the compositing manager on the X connection Qt draws
// with: the owner of _NET_WM_CM_S<screen> is asked for once, then XFixes
// reports each change of owner among the events Qt reads.

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <memory>

struct xcb_connection_t;

namespace ovara::x11 {

class X11CompositorWatch final : public QAbstractNativeEventFilter {
public:
    // Null while no Qt application runs on X11. `changed` hears each new
    // answer, from within Qt's event handling.
    static std::unique_ptr<X11CompositorWatch> start(std::function<void(bool)> changed);
    // Asks the server on `connection`, Qt's, and selects its reports.
    X11CompositorWatch(xcb_connection_t& connection, int screen, std::uint32_t root, std::function<void(bool)> changed);

    // Whether a compositing manager runs, as the server last said.
    bool running() const { return running_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::uint32_t selection_ = 0;
    // The XFixes selection event's code; none without XFixes, when the first
    // answer stands.
    int selectionNotify_ = -1;
    bool running_ = false;
    std::function<void(bool)> changed_;
};

}  // namespace ovara::x11
