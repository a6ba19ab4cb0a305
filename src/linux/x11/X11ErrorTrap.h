#pragma once

#include <X11/Xlib.h>

namespace ovara::x11 {

// Collects the X errors of one display's requests made while it exists, on
// the thread that made them. Xlib's default handler ends the program on any
// error (a BadAccess for a key another client grabbed, say); the handler each
// trap installs for the process records errors for an open trap and only
// reports the others on stderr.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to process every request so far; returns the
    // first error code seen (Success when none).
    int sync();

private:
    friend int handleXError(Display*, XErrorEvent*);
    Display* display_;
    X11ErrorTrap* outer_;
    int firstError_ = Success;
};

}  // namespace ovara::x11
