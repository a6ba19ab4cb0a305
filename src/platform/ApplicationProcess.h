#pragma once

// Main thread, except where an answer says otherwise.
#include <functional>
#include <optional>
#include <string>

namespace ovara {

// The running program as the system sees it: starting a new instance of it,
// and ending this one.
class ApplicationProcess {
public:
    virtual ~ApplicationProcess() = default;

    // Nothing when the new instance started, otherwise why it did not.
    using RelaunchAnswer = std::function<void(std::optional<std::string> failure)>;

    // Starts a new instance of this program with the same arguments. The
    // answer comes once, on any thread.
    virtual void relaunch(RelaunchAnswer answer) = 0;
    // Asks the application to end through its normal termination.
    virtual void terminate() = 0;
};

}  // namespace ovara
