// Main thread.
#include "linux/x11/X11DesktopWindows.h"

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <vector>

#include "linux/x11/X11CompositorWatch.h"
#include "runtime/Log.h"

// Last: Xlib's macros (None, Bool) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace ovara::x11 {

namespace {

Display* qtDisplay() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

std::vector<Atom> atomsProperty(Display* display, Window window, Atom property) {
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const auto* existing = reinterpret_cast<const Atom*>(data);
        atoms.assign(existing, existing + count);
    }
    if (data) XFree(data);
    return atoms;
}

void setAtoms(Display* display, Window window, Atom property, const std::vector<Atom>& atoms) {
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// The Motif window manager hints every X11 window manager reads.
constexpr long kHintsFunctions = 1L << 0;
constexpr long kHintsDecorations = 1L << 1;
constexpr long kFunctionMove = 1L << 2;
constexpr long kFunctionClose = 1L << 5;
constexpr long kDecorBorder = 1L << 1;
constexpr long kDecorTitle = 1L << 3;

}  // namespace

X11DesktopWindows::X11DesktopWindows() = default;

X11DesktopWindows::~X11DesktopWindows() = default;

void X11DesktopWindows::watchCompositor() const {
    if (compositorWatch_) return;
    compositorWatch_ = X11CompositorWatch::start([this](bool running) { compositor_.set(running); });
    if (compositorWatch_) compositor_.set(compositorWatch_->running());
}

bool X11DesktopWindows::compositorRunning() const {
    watchCompositor();
    return compositor_.peek();
}

Subscription X11DesktopWindows::observeCompositor(std::function<void()> onChange) {
    watchCompositor();
    return compositor_.observe(std::move(onChange));
}

void X11DesktopWindows::markAsOverlay(NativeWindowId id) {
    Display* display = qtDisplay();
    if (!display || id == 0) return;
    const auto window = static_cast<Window>(id);
    const Atom notification = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
    setAtoms(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), {notification});

    // Kept with what is there: Qt adds its own states when it maps the window.
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    std::vector<Atom> atoms = atomsProperty(display, window, state);
    for (const char* name : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                             "_NET_WM_STATE_SKIP_PAGER"}) {
        const Atom atom = XInternAtom(display, name, False);
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
    }
    setAtoms(display, window, state, atoms);

    const long everyDesktop = 0xFFFFFFFF;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&everyDesktop), 1);

    // The pill draws its own shadow; picom and compton would add one of the
    // whole transparent rectangle.
    const long noShadow = 0;
    XChangeProperty(display, window, XInternAtom(display, "_COMPTON_SHADOW", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&noShadow), 1);
    XFlush(display);
}

namespace {

void offerOnly(NativeWindowId id, long functions) {
    Display* display = qtDisplay();
    if (!display || id == 0) return;
    const std::array<long, 5> hints{kHintsFunctions | kHintsDecorations, functions, kDecorBorder | kDecorTitle, 0, 0};
    const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, static_cast<Window>(id), property, property, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints.data()), static_cast<int>(hints.size()));
    XFlush(display);
}

}  // namespace

// Qt leaves the functions out when no button is asked for, which means all of
// them, and adds resizing to a close button.
void X11DesktopWindows::offerOnlyMoving(NativeWindowId id) { offerOnly(id, kFunctionMove); }

void X11DesktopWindows::offerOnlyMovingAndClosing(NativeWindowId id) { offerOnly(id, kFunctionMove | kFunctionClose); }

void X11DesktopWindows::setInputRegion(NativeWindowId id, const std::vector<WindowPixelRect>& region) {
    Display* display = qtDisplay();
    if (!display || id == 0) return;
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(display, &eventBase, &errorBase)) {
        log::warnOnce(shapeMissingSaid_, log::Category::ui,
                      "no SHAPE extension on the X server: windows take clicks on all of their rectangle");
        return;
    }
    // X rectangles hold 16 bits; a window is never larger.
    std::vector<XRectangle> rectangles;
    rectangles.reserve(region.size());
    for (const WindowPixelRect& r : region) {
        if (r.width <= 0 || r.height <= 0) continue;
        rectangles.push_back({static_cast<short>(std::clamp(r.x, -32768, 32767)),
                              static_cast<short>(std::clamp(r.y, -32768, 32767)),
                              static_cast<unsigned short>(std::min(r.width, 65535)),
                              static_cast<unsigned short>(std::min(r.height, 65535))});
    }
    XShapeCombineRectangles(display, static_cast<Window>(id), ShapeInput, 0, 0, rectangles.data(),
                            static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
    XFlush(display);
}

void X11DesktopWindows::moveToCurrentWorkspace(NativeWindowId id) {
    Display* display = qtDisplay();
    if (!display || id == 0) return;
    const Window root = DefaultRootWindow(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool known = XGetWindowProperty(display, root, XInternAtom(display, "_NET_CURRENT_DESKTOP", False), 0, 1,
                                          False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
                       data && format == 32 && count == 1;
    const long current = known ? *reinterpret_cast<const long*>(data) : 0;
    if (data) XFree(data);
    if (!known) return;  // no workspaces
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(id);
    event.xclient.message_type = XInternAtom(display, "_NET_WM_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = current;
    event.xclient.data.l[1] = 2;  // the user's own request, as from a pager
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

}  // namespace ovara::x11
