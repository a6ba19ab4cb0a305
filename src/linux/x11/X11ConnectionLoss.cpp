#include "linux/x11/X11ConnectionLoss.h"

namespace ovara::x11 {

namespace {

// Xlib calls this first for every display, then the display's own exit
// handler. Returning lets the exit handler decide: ours records the loss,
// other displays' (Qt's own) keep Xlib's default of ending the program.
int ioErrorHandler(Display*) { return 0; }

}  // namespace

X11ConnectionLoss::X11ConnectionLoss(Display* display) {
    XSetIOErrorHandler(ioErrorHandler);
    XSetIOErrorExitHandler(display, &X11ConnectionLoss::exitHandler, this);
}

void X11ConnectionLoss::exitHandler(Display*, void* self) { static_cast<X11ConnectionLoss*>(self)->lost_.store(true); }

}  // namespace ovara::x11
