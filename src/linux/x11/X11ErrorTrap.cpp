#include "linux/x11/X11ErrorTrap.h"

#include <cstdio>

namespace ovara::x11 {

namespace {
// Errors are reported on the thread that reads the reply, which is the thread
// that uses the display, so the open trap is per thread.
thread_local X11ErrorTrap* openTrap = nullptr;
}  // namespace

int handleXError(Display* display, XErrorEvent* event) {
    for (X11ErrorTrap* trap = openTrap; trap; trap = trap->outer_) {
        if (trap->display_ == display) {
            if (trap->firstError_ == Success) trap->firstError_ = event->error_code;
            return 0;
        }
    }
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "Ovara: X error %s (request %d.%d)\n", text, event->request_code, event->minor_code);
    return 0;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(openTrap) {
    // Set again for every trap: Qt puts in its own handler when its
    // application is made, which would hide our errors (a refused grab would
    // read as taken). Xlib sets the handler under its global lock.
    XSetErrorHandler(handleXError);
    openTrap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
    if (display_) XSync(display_, False);
    openTrap = outer_;
}

int X11ErrorTrap::sync() {
    if (display_) XSync(display_, False);
    return firstError_;
}

}  // namespace ovara::x11
