// Main thread.
#include "ui/overlay/X11PanelState.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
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
    // Kept with what is there: Qt adds its own states (above) when it maps the window.
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, id, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const auto* existing = reinterpret_cast<const Atom*>(data);
        atoms.assign(existing, existing + count);
    }
    if (data) XFree(data);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const Atom atom = XInternAtom(display, name, False);
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
    }
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    XFlush(display);
}

}  // namespace ovara::ui
