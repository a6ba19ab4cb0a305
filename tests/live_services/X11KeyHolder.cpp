/*
 * Holds a key combination from a second X client. It opens its own Xlib connection to the display
 * and grabs the letter's keycode with Ctrl+Alt on the root window. The grab lasts as long as the
 * connection; when the holder is destroyed, Connection closes the display, and the server then
 * drops the grab.
 */
#include "live_services/X11KeyHolder.h"

#include <X11/Xlib.h>

namespace ovara::testing {

struct X11KeyHolder::Connection {
    explicit Connection(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
    Display* display;
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

X11KeyHolder::X11KeyHolder(const std::string& displayName, char letter)
    : connection_(std::make_unique<Connection>(displayName)) {
    Display* display = connection_->display;
    if (!display) return;
    const char name[2] = {letter, 0};
    const KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(name));
    // A letter with no keycode on this keyboard leaves holding_ false.
    if (keycode == 0) return;
    XGrabKey(display, keycode, ControlMask | Mod1Mask, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    // XSync waits until the server has processed the grab before holding_ is set.
    XSync(display, False);
    holding_ = true;
}

X11KeyHolder::~X11KeyHolder() = default;

}  // namespace ovara::testing
