#pragma once

// Any one thread. Which activations are news: one application coming to the
// front over another. A window of the application already in front is none.
// Ovara's own windows pass through: the user opening settings over the
// application they work in, then going back to it, never left it; going on
// to another application is that one coming to the front.

#include <string>

namespace ovara::x11 {

class ApplicationSwitches {
public:
    // `application` names the application of the window that became active;
    // `ours` says it is this process. True when the activation is news.
    bool activated(const std::string& application, bool ours);

private:
    std::string lastOther_;  // the last application in front that was not Ovara
    bool oursInFront_ = false;
};

}  // namespace ovara::x11
