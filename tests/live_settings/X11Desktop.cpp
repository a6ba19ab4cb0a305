// Main thread.
#include "live_settings/X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "linux/x11/X11ErrorTrap.h"

// The environment this process was started with; the child gets a copy of it with DISPLAY
// replaced.
extern char** environ;

namespace ovara::testing {

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

// A failed XOpenDisplay gives a null pointer, which every caller tests before use; XCloseDisplay
// runs when the pointer goes out of scope.
DisplayPtr open(const std::string& name) { return {XOpenDisplay(name.c_str()), XCloseDisplay}; }

// The root window's property of window ids, or empty.
std::vector<unsigned long> windowList(Display* display, const char* name) {
    std::vector<unsigned long> windows;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, name, False);
    // Asks for at most 1024 items of type WINDOW; a missing property, one of another type or a
    // failed call leaves data null or the format not 32, and the result stays empty.
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 32) {
            // Xlib hands 32-bit property items back as an array of C long, so they are read as
            // unsigned long rather than as 32-bit integers.
            auto* ids = reinterpret_cast<unsigned long*>(data);
            windows.assign(ids, ids + count);
        }
        // Freed whatever the format, since Xlib allocated it either way.
        XFree(data);
    }
    return windows;
}

}  // namespace

// Opens a connection of its own on each call, so each result is the server's state at that moment;
// a display that cannot be opened gives an empty list.
std::vector<std::string> clientStacking(const std::string& displayName) {
    auto display = open(displayName);
    if (!display) return {};
    std::vector<std::string> titles;
    x11::X11ErrorTrap trap(display.get());  // a window may go while we read
    for (unsigned long window : windowList(display.get(), "_NET_CLIENT_LIST_STACKING")) {
        char* name = nullptr;
        // Windows without a name are left out, so the list only has titled windows, which is what
        // the tests match on.
        if (XFetchName(display.get(), window, &name) && name) {
            titles.emplace_back(name);
            XFree(name);
        }
    }
    return titles;
}

std::vector<unsigned long> viewableStacking(const std::string& displayName) {
    auto display = open(displayName);
    if (!display) return {};
    x11::X11ErrorTrap trap(display.get());
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> viewable;
    // XQueryTree lists the root's children bottom to top; the root and parent it reports are not
    // used.
    if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count)) return {};
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // Only IsViewable counts: windows that are unmapped, or mapped under an unmapped ancestor,
        // are skipped.
        if (XGetWindowAttributes(display.get(), children[i], &attributes) && attributes.map_state == IsViewable) {
            viewable.push_back(children[i]);
        }
    }
    if (children) XFree(children);
    return viewable;
}

bool windowManagerRunning(const std::string& displayName) {
    auto display = open(displayName);
    // An EWMH window manager sets this property on the root window; any window id in it counts as
    // a running manager.
    return display && !windowList(display.get(), "_NET_SUPPORTING_WM_CHECK").empty();
}

// Keeps the Display type out of the header, which leaves Xlib's macros away from Qt.
struct ForeignKeyGrab::Connection {
    DisplayPtr display{nullptr, XCloseDisplay};
};

ForeignKeyGrab::ForeignKeyGrab(const std::string& displayName, const std::string& keysym, unsigned modifiers)
    : connection_(std::make_unique<Connection>()) {
    connection_->display = open(displayName);
    Display* display = connection_->display.get();
    // Every early return leaves holds_ false: no connection, or a keysym with no keycode on this
    // keyboard (code 0).
    if (!display) return;
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
    if (code == 0) return;
    x11::X11ErrorTrap trap(display);
    XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    // XGrabKey reports failure asynchronously, such as when another client already holds the
    // combination; the grab counts as held only if no error came back once the trap synced with
    // the server.
    holds_ = trap.sync() == Success;
}

ForeignKeyGrab::~ForeignKeyGrab() = default;  // closing the connection releases the grab

ChildProcess::ChildProcess(std::vector<std::string> args, const std::string& displayName) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // rfind from position 0 is a prefix test, so every DISPLAY= entry is dropped before the
        // wanted one is added.
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + displayName);
    std::vector<char*> argv, envp;
    // argv and envp point into the strings of args and env, so both vectors must outlive
    // posix_spawnp; they do, as locals of this constructor.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null; stdin is inherited.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawnp searches PATH for argv[0]; on failure pid_ stays -1, so started() is false and
    // the destructor does nothing.
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

// After SIGTERM the child gets up to 500 × 10 ms = 5 s to exit, then SIGKILL and a blocking wait,
// so it is always reaped.
ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        // Nonzero means the child was reaped, or waitpid failed; either way there is nothing left
        // to wait for.
        if (waitpid(pid_, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace ovara::testing
