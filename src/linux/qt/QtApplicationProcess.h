#pragma once

// Main thread.
#include "platform/ApplicationProcess.h"

namespace ovara::qt {

// This program as started: a new instance is the same executable with the
// same arguments, detached from this one; terminating ends the Qt event
// loop whatever the windows say, so the application's own termination runs.
class QtApplicationProcess final : public ApplicationProcess {
public:
    void relaunch(RelaunchAnswer answer) override;
    void terminate() override;
};

}  // namespace ovara::qt
