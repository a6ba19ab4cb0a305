// Main thread, and the connection's own thread where marked.
#include "linux/x11/X11DesktopMonitor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "linux/x11/ApplicationSwitches.h"
#include "linux/x11/X11ConnectionLoss.h"
#include "linux/x11/X11ErrorTrap.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

namespace ovara::x11 {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// One 32-bit-format property item (a window or a pid), if the window has it.
std::optional<unsigned long> cardinalProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return value;
}

}  // namespace

class X11DesktopMonitor::Connection {
public:
    struct Handlers {
        std::function<void(ActivatedApplication)> activated;
        std::function<void(DesktopPress)> pressed;
    };

    Connection(const std::string& displayName, Handlers handlers) : handlers_(std::move(handlers)) {
        display_.reset(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
        if (!display_ || !wake_.valid()) {
            log::warning(log::Category::ui, "desktop monitor: no X display; clicks and window switches go unseen");
            display_.reset();
            return;
        }
        Display* display = display_.get();
        loss_.emplace(display);
        connected_.store(true);
        root_ = DefaultRootWindow(display);
        activeWindow_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        wmPid_ = XInternAtom(display, "_NET_WM_PID", False);
        clientMachine_ = XInternAtom(display, "WM_CLIENT_MACHINE", False);
        wmState_ = XInternAtom(display, "WM_STATE", False);
        XSelectInput(display, root_, PropertyChangeMask);
        int event = 0, error = 0;
        // 2.2: from 2.1 on raw events arrive even while another client holds
        // a grab, as window managers do on every click to focus.
        int major = 2, minor = 2;
        if (XQueryExtension(display, "XInputExtension", &xiOpcode_, &event, &error) &&
            XIQueryVersion(display, &major, &minor) == Success) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_RawButtonPress);
            XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
            XISelectEvents(display, root_, &mask, 1);
        } else {
            xiOpcode_ = -1;
            log::warning(log::Category::ui, "desktop monitor: no XInput2; clicks on the collapsed pill go unseen");
        }
        XFlush(display);
        thread_ = std::thread([this] { run(); });
    }

    ~Connection() {
        if (!thread_.joinable()) return;
        stopping_.store(true);
        const std::uint64_t one = 1;
        [[maybe_unused]] auto wrote = write(wake_.get(), &one, sizeof one);
        thread_.join();
    }

    bool connected() const { return connected_.load(); }

private:
    // Connection thread.
    void run() {
        Display* display = display_.get();
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        // The application in front when watching starts is the one the user
        // goes back to from Ovara's windows.
        activeWindowChanged(false);
        while (!stopping_.load()) {
            while (!loss_->happened() && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == PropertyNotify && event.xproperty.atom == activeWindow_) activeWindowChanged(true);
                if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_ &&
                    XGetEventData(display, &event.xcookie)) {
                    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                    if (event.xcookie.evtype == XI_RawButtonPress && raw->detail == Button1) pressed(raw->time);
                    XFreeEventData(display, &event.xcookie);
                }
            }
            if (loss_->happened()) {
                // The server went away; Xlib keeps the display locked for this thread since.
                connected_.store(false);
                XCloseDisplay(display_.release());
                return;
            }
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        }
    }

    // What a window says of the application it belongs to.
    struct Application {
        std::string key;         // what ApplicationSwitches tells applications apart by
        std::string identifier;  // its WM_CLASS class
        bool ours = false;
    };

    // Connection thread. The pointer is read now: raw events carry no
    // position. The client under it is remembered, for the activation the
    // press may cause.
    void pressed(Time time) {
        Display* display = display_.get();
        Window rootReturn = 0, frame = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        lastPress_.reset();
        if (!XQueryPointer(display, root_, &rootReturn, &frame, &x, &y, &wx, &wy, &mask)) return;
        X11ErrorTrap trap(display);
        std::optional<Window> client = frame ? clientIn(frame) : std::nullopt;
        std::optional<Application> application;
        if (client) application = applicationOf(*client);
        if (trap.sync() == Success && application) {
            lastPress_ = PressedApplication{static_cast<std::uint32_t>(time), std::move(application->key)};
        }
        handlers_.pressed({{static_cast<double>(x), static_cast<double>(y)}, static_cast<std::uint32_t>(time)});
    }

    // Connection thread. The client window in a top-level window: the
    // window itself or the first one below it that the window manager
    // manages (it has WM_STATE). None for an override-redirect window or
    // one that went away.
    std::optional<Window> clientIn(Window topLevel) {
        Display* display = display_.get();
        std::deque<Window> pending{topLevel};
        while (!pending.empty()) {
            const Window window = pending.front();
            pending.pop_front();
            if (hasWmState(window)) return window;
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) continue;
            pending.insert(pending.end(), children, children + count);
            if (children) XFree(children);
        }
        return std::nullopt;
    }

    // Connection thread.
    bool hasWmState(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has = XGetWindowProperty(display_.get(), window, wmState_, 0, 0, False, AnyPropertyType, &type,
                                            &format, &count, &after, &data) == Success &&
                         type != None;
        if (data) XFree(data);
        return has;
    }

    // Connection thread. Errors (the window went away) are the caller's to trap.
    Application applicationOf(Window window) {
        Display* display = display_.get();
        Application application;
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint)) {
            if (hint.res_class) application.identifier = hint.res_class;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        const std::optional<unsigned long> pid = cardinalProperty(display, window, wmPid_, XA_CARDINAL);
        application.ours = pid && *pid == static_cast<unsigned long>(getpid());
        application.key = applicationKey(window, application.identifier, pid);
        return application;
    }

    // Connection thread. What names the application a window belongs to: its
    // process on its machine, or its class when it names no process.
    std::string applicationKey(Window window, const std::string& windowClass,
                               const std::optional<unsigned long>& pid) {
        if (!pid) return "class:" + windowClass;
        std::string machine;
        XTextProperty text{};
        if (XGetTextProperty(display_.get(), window, &text, clientMachine_) && text.value) {
            machine.assign(reinterpret_cast<const char*>(text.value), text.nitems);
            XFree(text.value);
        }
        return "process:" + std::to_string(*pid) + "@" + machine;
    }

    // Connection thread. The window may be gone by now: errors are trapped.
    // Unreported, it only says which application is in front.
    void activeWindowChanged(bool report) {
        Display* display = display_.get();
        X11ErrorTrap trap(display);
        const std::optional<unsigned long> window = cardinalProperty(display, root_, activeWindow_, XA_WINDOW);
        if (!window || *window == 0) return;  // nothing is active: no application came forward
        // Window managers rewrite the property with the same window (openbox
        // does on each activation request): only a change is news.
        if (*window == lastActiveWindow_) return;
        lastActiveWindow_ = *window;
        // A press explains at most the change that follows it: the window
        // manager focuses the window a press lands on before it acts on
        // anything later.
        const std::optional<PressedApplication> press = std::exchange(lastPress_, std::nullopt);
        Application application = applicationOf(*window);
        if (trap.sync() != Success) {
            // Closed while we looked: a new window may get its id.
            lastActiveWindow_ = 0;
            return;
        }
        if (!switches_.activated(application.key, application.ours) || !report) return;
        std::optional<std::uint32_t> byPress;
        if (press && press->application == application.key) byPress = press->time;
        handlers_.activated({std::move(application.identifier), application.ours, byPress});
    }

    Handlers handlers_;
    std::unique_ptr<Display, DisplayCloser> display_;
    std::optional<X11ConnectionLoss> loss_;
    std::atomic<bool> connected_{false};
    UniqueFd wake_{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    Window root_ = 0;
    Atom activeWindow_ = 0;
    Atom wmPid_ = 0;
    Atom clientMachine_ = 0;
    Atom wmState_ = 0;
    unsigned long lastActiveWindow_ = 0;  // connection thread
    ApplicationSwitches switches_;        // connection thread
    // The last left press, when it landed on a client window: the server's
    // time and the application it belongs to. Connection thread.
    struct PressedApplication {
        std::uint32_t time;
        std::string application;
    };
    std::optional<PressedApplication> lastPress_;
    int xiOpcode_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

X11DesktopMonitor::X11DesktopMonitor(MainQueue& mainQueue, const std::string& displayName) : mainQueue_(mainQueue) {
    connection_ = std::make_unique<Connection>(
        displayName,
        Connection::Handlers{
            [this](ActivatedApplication application) {
                mainQueue_.post(lifetime_.weakly([this, application = std::move(application)] {
                    if (onActivation_) onActivation_(application);
                }));
            },
            [this](DesktopPress press) {
                mainQueue_.post(lifetime_.weakly([this, press] {
                    if (onLeftPress_) onLeftPress_(press);
                }));
            }});
}

X11DesktopMonitor::~X11DesktopMonitor() { connection_.reset(); }

bool X11DesktopMonitor::isConnected() const { return connection_->connected(); }

void X11DesktopMonitor::setActivationHandler(std::function<void(const ActivatedApplication&)> handler) {
    onActivation_ = std::move(handler);
}

void X11DesktopMonitor::setLeftPressHandler(std::function<void(const DesktopPress&)> handler) {
    onLeftPress_ = std::move(handler);
}

}  // namespace ovara::x11
