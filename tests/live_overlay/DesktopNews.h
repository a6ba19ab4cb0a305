#pragma once

// Main thread. What the desktop monitor tells the overlay, passed on as it
// comes and recorded: its presses and the applications coming forward. The
// applications can be held back and let through later, so that one arrives
// after the pill has opened whatever the window manager's pace.

#include <functional>
#include <utility>
#include <vector>

#include "linux/x11/X11DesktopMonitor.h"

namespace ovara::testing {

class DesktopNews final : public ActiveApplicationMonitor, public DesktopPressMonitor {
public:
    explicit DesktopNews(x11::X11DesktopMonitor& monitor) : monitor_(monitor) {
        monitor_.setActivationHandler([this](const ActivatedApplication& application) {
            activations.push_back(application);
            if (holding_) {
                held_.push_back(application);
            } else if (onActivation_) {
                onActivation_(application);
            }
        });
        monitor_.setLeftPressHandler([this](const DesktopPress& press) {
            presses.push_back(press);
            if (onPress_) onPress_(press);
        });
    }
    ~DesktopNews() override {
        monitor_.setActivationHandler(nullptr);
        monitor_.setLeftPressHandler(nullptr);
    }
    DesktopNews(const DesktopNews&) = delete;
    DesktopNews& operator=(const DesktopNews&) = delete;

    void setActivationHandler(std::function<void(const ActivatedApplication&)> handler) override {
        onActivation_ = std::move(handler);
    }
    void setLeftPressHandler(std::function<void(const DesktopPress&)> handler) override {
        onPress_ = std::move(handler);
    }

    // Applications coming forward wait until release().
    void hold() { holding_ = true; }
    // Passes on what was held, in order; from then on everything passes at once.
    void release() {
        holding_ = false;
        for (const ActivatedApplication& application : std::exchange(held_, {})) {
            if (onActivation_) onActivation_(application);
        }
    }
    const std::vector<ActivatedApplication>& held() const { return held_; }

    // Everything the monitor reported, in order, held or not.
    std::vector<ActivatedApplication> activations;
    std::vector<DesktopPress> presses;

private:
    x11::X11DesktopMonitor& monitor_;
    std::function<void(const ActivatedApplication&)> onActivation_;
    std::function<void(const DesktopPress&)> onPress_;
    bool holding_ = false;
    std::vector<ActivatedApplication> held_;
};

}  // namespace ovara::testing
