#pragma once

// Main thread. The overlay controller's view of the desktop: presses
// anywhere (the desktop's press monitor) and on our own windows (an
// application event filter), and the primary screen and its changes (Qt's
// screen signals). Coordinates are Qt's device-independent pixels.

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/DesktopPresses.h"
#include "platform/MouseMonitor.h"
#include "platform/ScreenMonitor.h"

class QScreen;

namespace ovara::ui {

class OverlayMouseMonitor final : public QObject, public MouseMonitor {
    Q_OBJECT
public:
    // One click is one press: a desktop press that one of our windows took
    // as well (the same server time, in whichever order the two arrive, or
    // one of our windows under the pointer) goes to the local handler only.
    explicit OverlayMouseMonitor(DesktopPressMonitor& desktop);
    ~OverlayMouseMonitor() override;

    void setGlobalLeftDownHandler(std::function<void(std::uint32_t pressTime)> handler) override;
    void setLocalLeftDownHandler(std::function<bool()> handler) override;
    ScreenPoint pointerLocation() const override { return pointer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void desktopPressed(const DesktopPress& press);

    DesktopPressMonitor& desktop_;
    std::function<void(std::uint32_t pressTime)> global_;
    std::function<bool()> local_;
    ScreenPoint pointer_;
    std::optional<std::uint32_t> lastLocalPressTime_;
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
