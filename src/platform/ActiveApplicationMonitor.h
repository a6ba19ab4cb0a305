#pragma once

// Main thread. Which application comes to the front.

#include <functional>
#include <string>

namespace ovara {

struct ActivatedApplication {
    // The platform's name for it (the window class on X11); may be empty.
    std::string identifier;
    // One of this application's own windows came to the front.
    bool isThisApplication = false;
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
