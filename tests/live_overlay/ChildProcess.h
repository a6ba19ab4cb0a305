#pragma once

// Main thread. A helper program the live overlay tests start (Xvfb, openbox,
// xcompmgr, xterm) or run to the end (xdotool, xrandr). Output goes to
// /dev/null; a started one is ended on destruction, or with the test
// process if that ends first.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ovara::testing {

class ChildProcess {
public:
    // `display` sets $DISPLAY for the child when not empty. `reportFd`, when
    // set, becomes the child's fd 3 (Xvfb's -displayfd).
    ChildProcess(std::vector<std::string> argv, const std::string& display, std::optional<int> reportFd = std::nullopt);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Still running (not reaped).
    bool running();
    // Waits for the end, up to `limit`; the exit status, or none.
    std::optional<int> wait(std::chrono::milliseconds limit);
    // SIGTERM, then SIGKILL if it lingers; waits for the end.
    void stop();

    // Runs the program to its end; true when it exited with 0 within `limit`.
    static bool run(std::vector<std::string> argv, const std::string& display,
                    std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace ovara::testing
