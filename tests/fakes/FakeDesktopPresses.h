#pragma once

// Main thread. Desktop presses sent by the test, as the display server's
// press monitor would deliver them on the main queue.

#include <functional>

#include "platform/DesktopPresses.h"

namespace ovara::fakes {

class FakeDesktopPresses final : public DesktopPressMonitor {
public:
    void setLeftPressHandler(std::function<void(const DesktopPress&)> handler) override { handler_ = std::move(handler); }
    void press(DesktopPress press) {
        if (handler_) handler_(press);
    }

private:
    std::function<void(const DesktopPress&)> handler_;
};

}  // namespace ovara::fakes
