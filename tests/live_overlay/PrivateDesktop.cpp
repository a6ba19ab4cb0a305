// Main thread.
#include "live_overlay/PrivateDesktop.h"

#include "support/DisplayFd.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>
#include <functional>

// Last: Xlib's macros (None, Bool) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ovara::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Owns both ends of a pipe and closes whichever ends are still non-negative when it leaves scope,
// so each early return from the constructor leaves no descriptor open.
struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
};

// Waits on the connection's events until `done` holds, up to `limit`.
bool waitOnX(Display* x, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // The deadline is checked only between polls of up to 50 ms, so a wait can overrun `limit` by
    // about that much; done() is tested first, so a condition already true returns true even with
    // a zero limit.
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        // Wakes when the server sends anything (the root's property and substructure events,
        // selected in the constructor), or after 50 ms at most.
        poll(&p, 1, 50);
        // Events are drained and discarded, not inspected; this keeps the queue from growing while
        // done() makes its own round trips.
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
        }
    }
    return true;
}

// Reads at most 1024 items of a 32-bit property; an absent property, another type or another
// format all give an empty vector, and items past the first 1024 are ignored.
std::vector<unsigned long> longsProperty(Display* x, Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 1024, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands format-32 data back as an array of long, one per item, so the cast matches
        // the buffer.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        out.assign(values, values + count);
    }
    // Freed whether or not the format check passed.
    if (data) XFree(data);
    return out;
}

// Errors about windows that went away while we looked are expected here.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Installs a process-wide error handler before any connection opens, so X errors on this
// connection and on every ProbeWindow and RootWatch connection are dropped quietly instead of
// reaching Xlib's default handler, which exits the process. Each failed step below returns early
// and leaves ready_ false.
PrivateDesktop::PrivateDesktop() {
    XSetErrorHandler(ignoreErrors);
    Pipe pipe;
    // O_CLOEXEC keeps both ends out of any child that is not handed them explicitly; the write end
    // is given to the server, which is told to write its display number to descriptor 3.
    if (pipe2(pipe.fds, O_CLOEXEC) != 0) return;
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0",
                                 std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten", "tcp",
                                 "-noreset"},
        std::string(), pipe.fds[1]);
    // Setting the end to -1 stops Pipe from closing it a second time.
    close(pipe.fds[1]);
    pipe.fds[1] = -1;
    if (!server_->started()) return;

    display_ = readDisplayName(pipe.fds[0]);
    if (display_.empty()) return;
    x_ = XOpenDisplay(display_.c_str());
    if (!x_) return;
    const Window root = DefaultRootWindow(x_);
    // These masks make the server send events when root properties such as _NET_CLIENT_LIST change
    // or windows map, which wakes the poll in waitOnX early.
    XSelectInput(x_, root, PropertyChangeMask | SubstructureNotifyMask);

    windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"}, display_);
    if (!windowManager_->started()) return;
    // The window manager is ready once it manages a window: it announces
    // itself on the root window well before that.
    const Window first = XCreateSimpleWindow(x_, root, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(x_, first);
    // isManaged reads _NET_CLIENT_LIST, so ready_ becomes true only once openbox lists this
    // throwaway window, or false after 30 seconds.
    ready_ = waitOnX(x_, [&] { return isManaged(first); }, std::chrono::seconds(30));
    XDestroyWindow(x_, first);
    // Waits until the server has handled the destroy, so the throwaway window is gone before any
    // test looks at the client list.
    XSync(x_, False);
}

// Tears down in reverse of start order: the test's connection, then the window manager's process,
// then the server's.
PrivateDesktop::~PrivateDesktop() {
    if (x_) XCloseDisplay(x_);
    windowManager_.reset();
    server_.reset();
}

XWindowId PrivateDesktop::activeWindow() const {
    const auto v = longsProperty(x_, DefaultRootWindow(x_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // 0 when the root carries no _NET_ACTIVE_WINDOW.
    return v.empty() ? 0 : v.front();
}

XWindowId PrivateDesktop::focusedClient() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x_, &focus, &revert);
    const auto clients = this->clients();
    // Climbs parents from the focus window until one is in the client list; if focus sits in a
    // subwindow of a client, one step up reaches the client. Stopping at None, PointerRoot or the
    // root returns 0.
    for (Window w = focus; w != 0 && w != PointerRoot && w != DefaultRootWindow(x_);) {
        if (std::find(clients.begin(), clients.end(), w) != clients.end()) return w;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // A window that vanished mid-walk makes XQueryTree fail; the walk gives up with 0. Only
        // the parent is needed, so the children list is freed unread.
        if (!XQueryTree(x_, w, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        w = parent;
    }
    return 0;
}

std::string PrivateDesktop::windowClass(XWindowId window) const {
    XClassHint hint{};
    std::string out;
    if (XGetClassHint(x_, window, &hint)) {
        // Only the class is copied; the instance name is freed unused.
        if (hint.res_class) out = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return out;
}

std::optional<XWindowId> PrivateDesktop::findClient(const std::string& wanted) const {
    // Walks _NET_CLIENT_LIST order and compares exactly, case included; each client costs a round
    // trip.
    for (unsigned long w : clients()) {
        if (windowClass(w) == wanted) return w;
    }
    return std::nullopt;
}

std::vector<XWindowId> PrivateDesktop::clients() const {
    return longsProperty(x_, DefaultRootWindow(x_), "_NET_CLIENT_LIST", XA_WINDOW);
}

std::vector<XWindowId> PrivateDesktop::clientStacking() const {
    return longsProperty(x_, DefaultRootWindow(x_), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

bool PrivateDesktop::isManaged(XWindowId window) const {
    // Fetches the whole list on each call, which waitOnX does repeatedly.
    const auto all = clients();
    return std::find(all.begin(), all.end(), window) != all.end();
}

bool PrivateDesktop::isViewable(XWindowId window) const {
    XWindowAttributes attributes{};
    // IsViewable needs the window and all its ancestors mapped, so a window on a hidden workspace
    // reads false; a window that is gone also reads false.
    return XGetWindowAttributes(x_, window, &attributes) && attributes.map_state == IsViewable;
}

QRect PrivateDesktop::geometry(XWindowId window) const {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x_, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    // The origin is translated to root coordinates, so the position is absolute even though the
    // window manager reparents the window into a frame; the size is the window's own, without that
    // frame.
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

bool PrivateDesktop::hasNetState(XWindowId window, const char* state) const {
    // The state name is interned and matched against each atom in _NET_WM_STATE.
    const Atom wanted = XInternAtom(x_, state, False);
    for (unsigned long atom : longsProperty(x_, window, "_NET_WM_STATE", XA_ATOM)) {
        if (atom == wanted) return true;
    }
    return false;
}

unsigned long PrivateDesktop::windowPid(XWindowId window) const {
    const auto v = longsProperty(x_, window, "_NET_WM_PID", XA_CARDINAL);
    return v.empty() ? 0 : v.front();
}

std::optional<unsigned long> PrivateDesktop::windowDesktop(XWindowId window) const {
    const auto v = longsProperty(x_, window, "_NET_WM_DESKTOP", XA_CARDINAL);
    if (v.empty()) return std::nullopt;
    // Only the low 32 bits of the long are the property's value, so 0xFFFFFFFF comes back as
    // 0xFFFFFFFF whatever the upper bits hold.
    return v.front() & 0xFFFFFFFFul;
}

std::optional<unsigned long> PrivateDesktop::motifFunctions(XWindowId window) const {
    const Atom hints = XInternAtom(x_, "_MOTIF_WM_HINTS", False);
    // The property's type is the _MOTIF_WM_HINTS atom itself, as ProbeWindow writes it.
    const auto v = longsProperty(x_, window, "_MOTIF_WM_HINTS", hints);
    // Bit 1 of the first long says the functions field, the second long, is set. ProbeWindow
    // writes flags 2: 2 & 1 is 0, so it gets nullopt.
    if (v.size() < 2 || !(v[0] & 1)) return std::nullopt;
    return v[1];
}

unsigned long PrivateDesktop::currentDesktop() const {
    const auto v = longsProperty(x_, DefaultRootWindow(x_), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    // 0 also when the property is absent.
    return v.empty() ? 0 : v.front();
}

bool PrivateDesktop::restartWindowManager() const {
    // Openbox writes its version on the root window as it starts; the
    // restarted one writes it again (its check window keeps its id).
    const Window root = DefaultRootWindow(x_);
    const Atom version = XInternAtom(x_, "_OB_VERSION", False);
    // Removing the property and syncing first means the wait below cannot succeed on the old
    // openbox's value.
    XDeleteProperty(x_, root, version);
    XSync(x_, False);
    if (!ChildProcess::run({"openbox", "--restart"}, display_)) return false;
    return waitOnX(
        x_,
        [&] {
            int count = 0;
            // Only the presence of the name is checked, not its value, since the restarted openbox
            // may write the same version.
            Atom* atoms = XListProperties(x_, root, &count);
            const bool present = atoms && std::find(atoms, atoms + count, version) != atoms + count;
            if (atoms) XFree(atoms);
            return present;
        },
        std::chrono::seconds(10));
}

bool PrivateDesktop::compositorRunning() const {
    // A compositing manager owns this selection for screen 0; any owner counts.
    return XGetSelectionOwner(x_, XInternAtom(x_, "_NET_WM_CM_S0", False)) != 0;
}

QImage PrivateDesktop::grab(QRect area) const {
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), area.x(), area.y(), static_cast<unsigned>(area.width()),
                              static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    // A null image when the server refuses the request, for instance for an area reaching off the
    // screen.
    if (!image) return {};
    QImage out(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        // Takes the 24-bit pixel value as red, green and blue in QRgb's layout; the OR adds an
        // opaque alpha.
        for (int x = 0; x < area.width(); ++x) out.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xff000000u);
    }
    XDestroyImage(image);
    return out;
}

void PrivateDesktop::waitForEvents(std::chrono::milliseconds limit) const {
    pollfd p{ConnectionNumber(x_), POLLIN, 0};
    // A single poll: returns at the first data or at `limit`, then drains and discards what
    // arrived.
    poll(&p, 1, static_cast<int>(limit.count()));
    while (XPending(x_) > 0) {
        XEvent event;
        XNextEvent(x_, &event);
    }
}

bool PrivateDesktop::xdotool(std::vector<std::string> args) const {
    // Taken by value so the program name can be put in front without touching the caller's vector.
    args.insert(args.begin(), "xdotool");
    return ChildProcess::run(std::move(args), display_);
}

bool PrivateDesktop::click(QPoint at, int button) const {
    // No --sync: it waits for a move that never comes when the pointer is
    // already there. The server handles the move before the click anyway.
    return xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click",
                    std::to_string(button)});
}

bool PrivateDesktop::activate(XWindowId window) const {
    return xdotool({"windowactivate", std::to_string(window)});
}

bool PrivateDesktop::xrandr(std::vector<std::string> args) const {
    args.insert(args.begin(), "xrandr");
    return ChildProcess::run(std::move(args), display_);
}

std::unique_ptr<ChildProcess> PrivateDesktop::startCompositor() const {
    // Returns at once; compositorRunning() turns true only once xcompmgr holds the selection.
    return std::make_unique<ChildProcess>(std::vector<std::string>{"xcompmgr", "-c"}, display_);
}

std::unique_ptr<ChildProcess> PrivateDesktop::startTerminal(QPoint at) const {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"xterm", "-geometry", "60x8+" + std::to_string(at.x()) + "+" + std::to_string(at.y())},
        display_);
}

std::unique_ptr<ChildProcess> PrivateDesktop::startFullScreenTerminal() const {
    return std::make_unique<ChildProcess>(std::vector<std::string>{"xterm", "-fullscreen"}, display_);
}

ProbeWindow::ProbeWindow(const PrivateDesktop& desktop, QRect frame, std::optional<pid_t> pid,
                         const std::string& windowClass) {
    // A connection of its own, so the window belongs to a client other than the test's connection.
    x_ = XOpenDisplay(desktop.display().c_str());
    if (!x_) return;
    const int screen = DefaultScreen(x_);
    window_ = XCreateSimpleWindow(x_, RootWindow(x_, screen), frame.x(), frame.y(), static_cast<unsigned>(frame.width()),
                                  static_cast<unsigned>(frame.height()), 0, BlackPixel(x_, screen),
                                  WhitePixel(x_, screen));
    // Only button presses are selected; pump() records them.
    XSelectInput(x_, window_, ButtonPressMask);
    std::string name = windowClass;
    // The instance name is the lowercased class: "OvaraProbe" gives "ovaraprobe".
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    XClassHint hint{name.data(), const_cast<char*>(windowClass.c_str())};
    XSetClassHint(x_, window_, &hint);
    XSizeHints size{};
    // User-specified position and size lead openbox to place the window at `frame` rather than by
    // its own placement.
    size.flags = USPosition | USSize;
    size.x = frame.x();
    size.y = frame.y();
    size.width = frame.width();
    size.height = frame.height();
    XSetWMNormalHints(x_, window_, &size);
    // Motif hints: no decorations, so the window starts where it was asked to.
    const long motif[5] = {2, 0, 0, 0, 0};
    const Atom motifAtom = XInternAtom(x_, "_MOTIF_WM_HINTS", False);
    XChangeProperty(x_, window_, motifAtom, motifAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    if (pid) {
        const long value = *pid;
        XChangeProperty(x_, window_, XInternAtom(x_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        char host[256] = {};
        // The buffer starts zeroed and one byte is held back, so the name stays terminated even if
        // cut short.
        gethostname(host, sizeof host - 1);
        XChangeProperty(x_, window_, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
    }
    XMapWindow(x_, window_);
    // Sends the requests without waiting; the window may not be mapped yet when the constructor
    // returns.
    XFlush(x_);
}

ProbeWindow::~ProbeWindow() {
    if (!x_) return;
    XDestroyWindow(x_, window_);
    XCloseDisplay(x_);
}

// Reads only events already received and never blocks; presses keep the button, root position and
// server time, and everything else is dropped.
void ProbeWindow::pump() {
    if (!x_) return;
    while (XPending(x_) > 0) {
        XEvent event;
        XNextEvent(x_, &event);
        if (event.type == ButtonPress) {
            presses_.push_back({static_cast<int>(event.xbutton.button), {event.xbutton.x_root, event.xbutton.y_root},
                                static_cast<std::uint32_t>(event.xbutton.time)});
        }
    }
}

// In arrival order, filtered by button.
std::vector<std::uint32_t> ProbeWindow::pressTimes(int button) const {
    std::vector<std::uint32_t> out;
    for (const Press& p : presses_)
        if (p.button == button) out.push_back(p.time);
    return out;
}

std::vector<QPoint> ProbeWindow::presses(int button) const {
    std::vector<QPoint> out;
    for (const Press& p : presses_)
        if (p.button == button) out.push_back(p.at);
    return out;
}

RootWatch::RootWatch(const PrivateDesktop& desktop) {
    x_ = XOpenDisplay(desktop.display().c_str());
    if (!x_) return;
    // Substructure events on the root report changes to the root's direct children.
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    // Syncing puts the selection in force before the constructor returns, so every later change is
    // recorded.
    XSync(x_, False);
}

RootWatch::~RootWatch() {
    if (x_) XCloseDisplay(x_);
}

void RootWatch::pump() {
    if (!x_) return;
    while (XPending(x_) > 0) {
        XEvent event;
        XNextEvent(x_, &event);
        // The id kept is the child that changed, not the root the events were selected on.
        if (event.type == ConfigureNotify) changes_.emplace_back(event.xconfigure.window, Change::configured);
        if (event.type == MapNotify) changes_.emplace_back(event.xmap.window, Change::mapped);
    }
}

std::vector<RootWatch::Change> RootWatch::changes(XWindowId window) const {
    std::vector<Change> out;
    for (const auto& [id, change] : changes_)
        if (id == window) out.push_back(change);
    return out;
}

}  // namespace ovara::testing
