// Main thread.
#include <QGuiApplication>
#include <QWidget>
#include <array>

#include "ui/onboarding/WindowFunctions.h"

// Last: Xlib's macros (None, Bool) clash with Qt's names.
#include <X11/Xlib.h>

namespace ovara::ui {

namespace {
// The Motif window manager hints every X11 window manager reads.
constexpr long kHintsFunctions = 1L << 0;
constexpr long kHintsDecorations = 1L << 1;
constexpr long kFunctionMove = 1L << 2;
constexpr long kDecorBorder = 1L << 1;
constexpr long kDecorTitle = 1L << 3;
}  // namespace

void offerOnlyMoving(QWidget& window) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return;
    // Qt leaves the functions out when no button is asked for, which means all of them.
    const std::array<long, 5> hints{kHintsFunctions | kHintsDecorations, kFunctionMove, kDecorBorder | kDecorTitle, 0, 0};
    const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, static_cast<Window>(window.winId()), property, property, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints.data()), static_cast<int>(hints.size()));
    XFlush(display);
}

}  // namespace ovara::ui
