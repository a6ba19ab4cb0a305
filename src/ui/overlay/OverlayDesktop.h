#pragma once

// Main thread. The overlay controller's view of the Linux desktop: presses
// anywhere (X11 raw presses) and on our own windows (an application event
// filter), the primary screen and its changes (Qt's screen signals), and
// application switches (the X11 active window). Coordinates are Qt's
// device-independent pixels.

#include <QObject>


class QScreen;
#include <functional>
#include <memory>
#include <vector>

#include "linux/x11/X11DesktopMonitor.h"
#include "platform/MouseMonitor.h"
#include "platform/ScreenMonitor.h"

namespace ovara::ui {

class OverlayMouseMonitor final : public QObject, public MouseMonitor {
    Q_OBJECT
public:
    explicit OverlayMouseMonitor(x11::X11DesktopMonitor& desktop);
    ~OverlayMouseMonitor() override;

    void setGlobalLeftDownHandler(std::function<void()> handler) override;
    void setLocalLeftDownHandler(std::function<bool()> handler) override;
    ScreenPoint pointerLocation() const override { return pointer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    x11::X11DesktopMonitor& desktop_;
    std::function<void()> global_;
    std::function<bool()> local_;
    ScreenPoint pointer_;
};

class QtScreenMonitor final : public QObject, public ScreenMonitor {
    Q_OBJECT
public:
    QtScreenMonitor();
    std::optional<ScreenRect> mainScreen() const override;
    void setChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    void watch(QScreen* screen);
    void changed();
    std::function<void()> handler_;
};

}  // namespace ovara::ui
