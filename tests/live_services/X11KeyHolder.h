#pragma once

#include <memory>
#include <string>

namespace ovara::testing {

// Another X client that holds a key combination on the root window, as a
// second application would. Kept apart from the tests: Xlib's macros clash
// with GoogleTest's names.
class X11KeyHolder {
public:
    // Holds Ctrl+Alt plus the letter key; isHolding() tells whether it got it.
    X11KeyHolder(const std::string& displayName, char letter);
    ~X11KeyHolder();
    bool isHolding() const { return holding_; }

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    bool holding_ = false;
};

}  // namespace ovara::testing
