// Main thread; the display belongs to the connection's own thread (see Connection).
#include "linux/x11/X11GlobalHotkeyService.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "values/ModifierFlags.h"
#include "values/ShortcutKey.h"
#include "linux/x11/X11ConnectionLoss.h"
#include "linux/x11/X11ErrorTrap.h"
#include "linux/x11/X11KeySymbols.h"
#include "runtime/UniqueFd.h"

namespace ovara::x11 {

namespace {

constexpr unsigned kShortcutMasks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned xModifierMask(std::uint32_t bits) {
    unsigned mask = 0;
    if (bits & kCmdKeyBit) mask |= Mod4Mask;
    if (bits & kShiftKeyBit) mask |= ShiftMask;
    if (bits & kOptionKeyBit) mask |= Mod1Mask;
    if (bits & kControlKeyBit) mask |= ControlMask;
    return mask;
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The modifier bit Num Lock sits on in the server's modifier map (usually Mod2).
unsigned numLockMask(Display* display) {
    unsigned mask = 0;
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (numLock != 0 && map->modifiermap[modifier * map->max_keypermod + k] == numLock)
                    mask = 1u << modifier;
            }
        }
        XFreeModifiermap(map);
    }
    return mask;
}

}  // namespace

// Everything that touches the display runs on the connection's own thread;
// the main thread hands it commands and waits for their answer.
class X11GlobalHotkeyService::Connection {
public:
    using KeyHandler = std::function<void(HotkeyCombination, bool down)>;

    Connection(const std::string& displayName, KeyHandler onKey, std::function<void()> onLost)
        : onKey_(std::move(onKey)), onLost_(std::move(onLost)) {
        display_.reset(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
        if (!display_ || !wake_.valid()) {
            std::fprintf(stderr, "Ovara: no X display for the global hotkey\n");
            display_.reset();
            return;
        }
        loss_.emplace(display_.get());
        connected_.store(true);
        // Held keys repeat as presses only, so a held combination toggles once.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display_.get(), True, &supported);
        root_ = DefaultRootWindow(display_.get());
        readLockMasks();
        thread_ = std::thread([this] { run(); });
    }

    ~Connection() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        thread_.join();
    }

    bool connected() const { return connected_.load(); }

    bool grab(HotkeyCombination combination) {
        return call([this, combination] { return grabOnThread(combination); });
    }
    void ungrab(HotkeyCombination combination) {
        call([this, combination] {
            ungrabOnThread(combination);
            return true;
        });
    }

private:
    struct Grab {
        KeyCode keycode;
        unsigned mask;
        auto operator<=>(const Grab&) const = default;
    };

    // Runs the command on the connection's thread and waits (boundedly) for it.
    bool call(std::function<bool()> command) {
        if (!connected()) return false;
        auto task = std::make_shared<std::packaged_task<bool()>>(std::move(command));
        auto answer = task->get_future();
        {
            std::lock_guard lock(mutex_);
            commands_.push_back([task] { (*task)(); });
        }
        wake();
        if (answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return false;
        return answer.get();
    }

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(wake_.get(), &one, sizeof one);
    }

    std::optional<Grab> grabFor(HotkeyCombination combination) const {
        auto key = shortcut_key::fromVirtualKeyCode(combination.virtualKeyCode);
        if (!key) return std::nullopt;
        const KeySym symbol = keySymbol(*key);
        if (symbol == NoSymbol) return std::nullopt;
        const KeyCode keycode = XKeysymToKeycode(display_.get(), symbol);
        if (keycode == 0) return std::nullopt;
        return Grab{keycode, xModifierMask(combination.modifierBits)};
    }

    void readLockMasks() {
        lockMasks_ = {0u, static_cast<unsigned>(LockMask)};
        if (unsigned num = numLockMask(display_.get()); num != 0) {
            lockMasks_.push_back(num);
            lockMasks_.push_back(num | LockMask);
        }
    }

    bool grabOnThread(HotkeyCombination combination) {
        // A refused combination is not wanted: the service asks again when it needs it.
        if (!take(combination)) return false;
        wanted_.insert(combination);
        return true;
    }

    void ungrabOnThread(HotkeyCombination combination) {
        wanted_.erase(combination);
        release(combination);
    }

    bool take(HotkeyCombination combination) {
        auto grab = grabFor(combination);
        if (!grab) return false;
        X11ErrorTrap trap(display_.get());
        for (unsigned lock : lockMasks_) {
            XGrabKey(display_.get(), grab->keycode, grab->mask | lock, root_, False, GrabModeAsync, GrabModeAsync);
        }
        if (trap.sync() != Success) {
            // Held by another client (BadAccess): give back the variants we did get.
            for (unsigned lock : lockMasks_) XUngrabKey(display_.get(), grab->keycode, grab->mask | lock, root_);
            return false;
        }
        taken_[combination] = *grab;
        return true;
    }

    void release(HotkeyCombination combination) {
        auto it = taken_.find(combination);
        if (it == taken_.end()) return;
        const Grab grab = it->second;
        taken_.erase(it);
        for (const auto& [other, otherGrab] : taken_) {
            if (otherGrab == grab) return;  // two keys on one physical key: still needed
        }
        X11ErrorTrap trap(display_.get());
        for (unsigned lock : lockMasks_) XUngrabKey(display_.get(), grab.keycode, grab.mask | lock, root_);
        trap.sync();
    }

    // The keyboard or modifier map changed (another layout, a remapped key):
    // the keys of our combinations may sit on other keycodes now.
    void keymapChanged(XMappingEvent& event) {
        XRefreshKeyboardMapping(&event);
        if (event.request != MappingKeyboard && event.request != MappingModifier) return;
        auto previousMasks = lockMasks_;
        readLockMasks();
        const bool masksChanged = lockMasks_ != previousMasks;
        for (auto combination : wanted_) {
            auto held = taken_.find(combination);
            const auto fresh = grabFor(combination);
            // A grab whose key did not move stays: releasing it, even briefly, would lose presses.
            if (!masksChanged && held != taken_.end() && fresh && held->second == *fresh) continue;
            if (held != taken_.end()) {
                std::swap(lockMasks_, previousMasks);  // released as it was taken
                release(combination);
                std::swap(lockMasks_, previousMasks);
            }
            held_.clear();
            take(combination);
        }
    }

    void run() {
        Display* display = display_.get();
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        while (true) {
            std::deque<std::function<void()>> commands;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                commands.swap(commands_);
            }
            for (auto& command : commands) command();
            while (!loss_->happened() && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == KeyPress || event.type == KeyRelease) handleKey(event.xkey);
                if (event.type == MappingNotify) keymapChanged(event.xmapping);
            }
            XFlush(display);
            if (loss_->happened()) return displayLost();
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] auto got = read(wake_.get(), &count, sizeof count);
            }
        }
    }

    // The server went away. Xlib keeps the display locked for this thread
    // since the error, so it is closed here; commands from now on fail.
    void displayLost() {
        connected_.store(false);
        taken_.clear();
        XCloseDisplay(display_.release());
        onLost_();
    }

    void handleKey(const XKeyEvent& event) {
        const bool down = event.type == KeyPress;
        const auto keycode = static_cast<KeyCode>(event.keycode);
        // Held keys repeat as further presses: only the first one counts.
        if (down && !held_.insert(keycode).second) return;
        if (!down) held_.erase(keycode);
        const Grab pressed{keycode, event.state & kShortcutMasks};
        for (const auto& [combination, grab] : taken_) {
            if (grab == pressed) onKey_(combination, down);
        }
    }

    KeyHandler onKey_;
    std::function<void()> onLost_;
    std::unique_ptr<Display, DisplayCloser> display_;
    std::optional<X11ConnectionLoss> loss_;
    std::atomic<bool> connected_{false};
    UniqueFd wake_{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    Window root_ = 0;
    std::vector<unsigned> lockMasks_;
    // Connection thread only: what the service asked for, what we hold, keys down.
    std::set<HotkeyCombination> wanted_;
    std::map<HotkeyCombination, Grab> taken_;
    std::set<KeyCode> held_;
    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
    bool stopping_ = false;
    std::thread thread_;
};

X11GlobalHotkeyService::X11GlobalHotkeyService(MainQueue& mainQueue, const std::string& displayName)
    : mainQueue_(mainQueue) {
    connection_ = std::make_unique<Connection>(
        displayName, [this](HotkeyCombination combination, bool down) { keyEvent(combination, down); },
        [this] {
            // Connection thread.
            mainQueue_.post(lifetime_.weakly([this] {
                if (onDisplayLost_) onDisplayLost_();
            }));
        });
}

void X11GlobalHotkeyService::setDisplayLostHandler(std::function<void()> handler) {
    onDisplayLost_ = std::move(handler);
}

X11GlobalHotkeyService::~X11GlobalHotkeyService() { connection_.reset(); }

bool X11GlobalHotkeyService::isConnected() const { return connection_->connected(); }

bool X11GlobalHotkeyService::grab(HotkeyCombination combination) { return connection_->grab(combination); }

void X11GlobalHotkeyService::ungrab(HotkeyCombination combination) { connection_->ungrab(combination); }

void X11GlobalHotkeyService::keyEvent(HotkeyCombination combination, bool down) {
    // Connection thread: the registrations are the main thread's.
    mainQueue_.post(lifetime_.weakly([this, combination, down] {
        if (down) {
            deliverKeyDown(combination);
        } else {
            deliverKeyUp(combination);
        }
    }));
}

}  // namespace ovara::x11
