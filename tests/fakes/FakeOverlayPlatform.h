#pragma once

// Main thread. The overlay panel's platform, scripted: a screen, a pointer,
// presses and application switches sent by the test, and a panel that
// records what it was told.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ActiveApplicationMonitor.h"
#include "platform/MouseMonitor.h"
#include "platform/OverlayPanel.h"
#include "platform/ScreenMonitor.h"

namespace ovara::fakes {

class FakeOverlayPanel final : public OverlayPanel {
public:
    void setIgnoresMouse(bool ignores) override { ignoresMouse.push_back(ignores); }
    void setAlpha(double alpha) override { alphas.push_back(alpha); }
    void setFrame(ScreenRect frame) override { frames.push_back(frame); }

    std::vector<bool> ignoresMouse;
    std::vector<double> alphas;
    std::vector<ScreenRect> frames;
};

class FakeMouseMonitor final : public MouseMonitor {
public:
    void setGlobalLeftDownHandler(std::function<void(std::uint32_t)> handler) override { global_ = std::move(handler); }
    void setLocalLeftDownHandler(std::function<bool()> handler) override { local_ = std::move(handler); }
    ScreenPoint pointerLocation() const override { return pointer; }

    bool hasMonitors() const { return global_ || local_; }
    // A press on another application's window with the pointer at `at`;
    // returns its server time, later than any press before.
    std::uint32_t pressElsewhere(ScreenPoint at) {
        pointer = at;
        const std::uint32_t time = nextPressTime_++;
        if (global_) global_(time);
        return time;
    }
    // A press on one of our windows; returns whether it was consumed.
    bool pressOnOurWindow(ScreenPoint at) {
        pointer = at;
        return local_ && local_();
    }

    ScreenPoint pointer;

private:
    std::function<void(std::uint32_t)> global_;
    std::function<bool()> local_;
    std::uint32_t nextPressTime_ = 1000;
};

class FakeScreenMonitor final : public ScreenMonitor {
public:
    std::optional<ScreenRect> mainScreen() const override { return screen; }
    void setChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void change(std::optional<ScreenRect> next) {
        screen = next;
        if (handler_) handler_();
    }

    std::optional<ScreenRect> screen = ScreenRect{0, 0, 1920, 1080};

private:
    std::function<void()> handler_;
};

class FakeActiveApplicationMonitor final : public ActiveApplicationMonitor {
public:
    void setActivationHandler(std::function<void(const ActivatedApplication&)> handler) override {
        handler_ = std::move(handler);
    }
    void activate(ActivatedApplication application) {
        if (handler_) handler_(application);
    }

private:
    std::function<void(const ActivatedApplication&)> handler_;
};

}  // namespace ovara::fakes
