// Main thread.
#include <QGuiApplication>
#include <string>

#include "ui/downloads/LanguageDownloadView.h"

// Last: Xlib's macros (None, Bool) clash with Qt's names.
#include <X11/Xlib.h>

namespace ovara::ui {

bool x11CompositorRunning() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
}

}  // namespace ovara::ui
