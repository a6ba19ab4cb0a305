#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/GlobalHotkeyService.h"
#include "runtime/Lifetime.h"
#include "runtime/MainQueue.h"

namespace ovara::x11 {

// The hot-key service on X11: each combination is a passive key grab on the
// root window, taken for every state of Caps Lock and Num Lock. A thread of
// its own owns a private display connection, waits for key presses and hands
// them to the main queue. Without a display nothing is grabbed and nothing
// arrives; a combination another client holds is refused without harm. When
// the X server goes away the thread closes its connection and says so.
class X11GlobalHotkeyService final : public GlobalHotkeyService {
public:
    // An empty display name means $DISPLAY.
    explicit X11GlobalHotkeyService(MainQueue& mainQueue, const std::string& displayName = {});
    ~X11GlobalHotkeyService() override;

    bool isConnected() const;
    // Called on the main queue once the display has gone away; from then on
    // every grab is refused.
    void setDisplayLostHandler(std::function<void()> handler);

protected:
    bool grab(HotkeyCombination combination) override;
    void ungrab(HotkeyCombination combination) override;

private:
    class Connection;
    void keyEvent(HotkeyCombination combination, bool down);

    MainQueue& mainQueue_;
    std::function<void()> onDisplayLost_;
    Lifetime lifetime_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace ovara::x11
