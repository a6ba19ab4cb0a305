// Main thread.
#include "linux/x11/X11CompositorWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include "runtime/Log.h"

// Last: Xlib's macros (None, Bool) clash with Qt's names.
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace ovara::x11 {

namespace {

// A reply freed with its scope.
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

}  // namespace

std::unique_ptr<X11CompositorWatch> X11CompositorWatch::start(std::function<void(bool)> changed) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!display || !connection) return nullptr;
    return std::make_unique<X11CompositorWatch>(*connection, DefaultScreen(display),
                                                static_cast<std::uint32_t>(DefaultRootWindow(display)),
                                                std::move(changed));
}

X11CompositorWatch::X11CompositorWatch(xcb_connection_t& connection, int screen, std::uint32_t root,
                                       std::function<void(bool)> changed)
    : changed_(std::move(changed)) {
    // Round trips to the local server, once, as the watch starts.
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const auto atom = owned(xcb_intern_atom_reply(
        &connection, xcb_intern_atom(&connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    if (!atom) return;  // the connection is gone
    selection_ = atom->atom;

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(&connection, &xcb_xfixes_id);
    const auto version =
        owned(xfixes && xfixes->present
                  ? xcb_xfixes_query_version_reply(
                        &connection,
                        xcb_xfixes_query_version(&connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
                        nullptr)
                  : nullptr);
    if (version && version->major_version >= 1) {
        selectionNotify_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        // Before the owner is asked for: a change in between arrives as an
        // event after the answer, so the last word is always the server's.
        xcb_xfixes_select_selection_input(&connection, root, selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        QCoreApplication::instance()->installNativeEventFilter(this);
    } else {
        // Once: the watch is made once.
        log::warning(log::Category::ui,
                     "no XFixes extension on the X server: a compositor that starts or quits later goes unnoticed");
    }
    const auto owner =
        owned(xcb_get_selection_owner_reply(&connection, xcb_get_selection_owner(&connection, selection_), nullptr));
    running_ = owner && owner->owner != XCB_NONE;
}

bool X11CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (selectionNotify_ < 0 || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event another client sent.
    if ((event->response_type & 0x7f) != selectionNotify_) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != selection_) return false;
    // The owner's window went away or its client closed: no owner is left.
    const bool running =
        notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
    if (running != running_) {
        running_ = running;
        if (changed_) changed_(running);
    }
    return false;  // Qt follows selections the same way
}

}  // namespace ovara::x11
