#pragma once

// The thread that uses the display. Keeps Xlib from ending the program when
// a display connection breaks (the X server ends at logout, or crashes):
// Xlib's default handlers call exit() on whichever thread noticed, while the
// rest of the program runs on. With these handlers the Xlib call that noticed
// returns, every later call on the display fails at once, and happened()
// tells the thread to close the display and stop.
#include <X11/Xlib.h>

#include <atomic>

namespace ovara::x11 {

class X11ConnectionLoss {
public:
    // Watches `display`, which must outlive this object. The process-wide
    // handler is set again each time: Qt puts in its own when its
    // application is made, and that one ends the program.
    explicit X11ConnectionLoss(Display* display);
    X11ConnectionLoss(const X11ConnectionLoss&) = delete;
    X11ConnectionLoss& operator=(const X11ConnectionLoss&) = delete;

    bool happened() const { return lost_.load(); }

private:
    static void exitHandler(Display* display, void* self);

    std::atomic<bool> lost_{false};
};

}  // namespace ovara::x11
