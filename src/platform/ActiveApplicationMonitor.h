#pragma once

// Main thread. Which application comes to the front.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ovara {

struct ActivatedApplication {
    // The platform's name for it (the window class on X11); may be empty.
    std::string identifier;
    // One of this application's own windows came to the front.
    bool isThisApplication = false;
    // The left press that brought it forward, by its server time (as
    // DesktopPress carries it): a press on a window that did not have the
    // focus makes the window manager activate it. That is the user's own
    // press, not the user going to another application. None when it came
    // forward any other way.
    std::optional<std::uint32_t> broughtForwardByPress;
};

class ActiveApplicationMonitor {
public:
    virtual ~ActiveApplicationMonitor() = default;

    // Called each time another application comes to the front, and when one
    // of this application's windows does. This application's windows are
    // passed over otherwise: going from an application to one of them and
    // back is no switch. Empty stops the calls.
    virtual void setActivationHandler(std::function<void(const ActivatedApplication&)> handler) = 0;
};

}  // namespace ovara
