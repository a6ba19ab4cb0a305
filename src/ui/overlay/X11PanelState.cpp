// Main thread.
#include "ui/overlay/X11PanelState.h"

#include <QGuiApplication>
#include <QWindow>
#include <vector>

// Last: Xlib's macros (None, Bool) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ovara::ui {

void keepOutOfTaskbarAndPager(QWindow& window) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return;
    const Window id = window.winId();
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    // Added to what is there: Qt adds its own states (above) when it maps the window.
    std::vector<Atom> atoms{XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                            XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    XFlush(display);
}

}  // namespace ovara::ui
