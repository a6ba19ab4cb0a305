#pragma once

#include <memory>

#include "app/AppDelegate.h"

namespace ovara {

// The composition root of the Linux app: every real service Ovara's core is
// built on, created in dependency order and torn down in reverse, and the
// application delegate on top of them. Needs a running QApplication.
class LinuxApplication {
public:
    LinuxApplication();
    ~LinuxApplication();
    LinuxApplication(const LinuxApplication&) = delete;
    LinuxApplication& operator=(const LinuxApplication&) = delete;

    AppDelegate& delegate();
    MainQueue& mainQueue();

private:
    struct Services;
    std::unique_ptr<Services> services_;
    std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace ovara
