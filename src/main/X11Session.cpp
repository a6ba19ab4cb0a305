/*
 * Opens the display $DISPLAY names and, when that succeeded, closes it again at once.
 */
#include "main/X11Session.h"

#include <X11/Xlib.h>

#include <memory>

namespace ovara {

bool x11DisplayReachable() {
    struct Closer {
        void operator()(Display* d) const { XCloseDisplay(d); }
    };
    return std::unique_ptr<Display, Closer>(XOpenDisplay(nullptr)) != nullptr;
}

}  // namespace ovara
