#pragma once

// Main thread. How a run ends when the X display goes away (logout, an X
// server that crashed): the application is taken down in order (listening
// stopped, the speech state saved, every thread joined), one line is logged,
// and the process ends with status 1 without running the toolkit's own
// teardown against a dead display.
//
// Two roads lead here. Our own display connections report the loss on the
// main queue (displayLost()). Qt's xcb plugin calls exit(1) from inside its
// event processing when its connection breaks, usually first; that exit()
// is caught by an atexit handler, which runs the same teardown and ends the
// process before the program's static objects go.
#include <functional>
#include <memory>
#include <thread>

namespace ovara {

class DisplayLossExit {
public:
    DisplayLossExit();
    ~DisplayLossExit();
    DisplayLossExit(const DisplayLossExit&) = delete;
    DisplayLossExit& operator=(const DisplayLossExit&) = delete;

    // What takes the application down; runs at most once.
    void setTearDown(std::function<void()> tearDown) { tearDown_ = std::move(tearDown); }
    // From here on an exit() from inside the toolkit is caught. Exit handlers
    // run in the reverse order of their registration, and the toolkit makes
    // some of its statics on first use (for the first window of a kind, its
    // first text): arm once the windows are up, so that the handler runs
    // while what they use still exists. Each window shown later (settings,
    // downloads) arms again a moment after it appeared.
    void arm();
    // One of our connections lost the display: logs and ends the event loop with status 1.
    void displayLost();
    // The display is gone: we were told, or Qt's own connection broke.
    bool lost() const;
    // The event loop has returned and main takes the application down
    // itself; an exit() from now on only ends the process.
    void tearingDown() { tearingDown_ = true; }
    // After the application is down: ends the process with status 1.
    [[noreturn]] void finish();

private:
    class WindowWatcher;
    static void atExit();
    void say();

    std::function<void()> tearDown_;
    std::thread::id mainThread_ = std::this_thread::get_id();
    bool told_ = false;
    bool said_ = false;
    bool tearingDown_ = false;
    int registrations_ = 0;
    std::unique_ptr<WindowWatcher> windows_;
};

}  // namespace ovara
