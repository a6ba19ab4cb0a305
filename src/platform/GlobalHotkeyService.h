#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ovara {

// A key combination as the hot-key service takes it: the key's virtual key
// code and the hot-key modifier bits (see ModifierFlags.h).
struct HotkeyCombination {
    std::uint32_t virtualKeyCode = 0;
    std::uint32_t modifierBits = 0;
    friend auto operator<=>(const HotkeyCombination&, const HotkeyCombination&) = default;
};

class GlobalHotkeyService;

// One registration of a combination with the system-wide hot-key service. The
// combination is registered exactly as long as this object exists.
// Main thread only.
class GlobalHotkey {
public:
    using Handler = std::function<void()>;

    ~GlobalHotkey();
    GlobalHotkey(const GlobalHotkey&) = delete;
    GlobalHotkey& operator=(const GlobalHotkey&) = delete;

    HotkeyCombination combination() const { return combination_; }
    // Whether the platform holds the combination for us; false when another
    // application holds it or the key does not exist here.
    bool isActive() const;
    // Called on the main thread on each press (and release), whatever
    // application is in front.
    void setKeyDownHandler(Handler handler) { keyDown_ = std::move(handler); }
    void setKeyUpHandler(Handler handler) { keyUp_ = std::move(handler); }

private:
    friend class GlobalHotkeyService;
    GlobalHotkey(GlobalHotkeyService& service, HotkeyCombination combination, std::uint64_t id);

    GlobalHotkeyService& service_;
    HotkeyCombination combination_;
    std::uint64_t id_;
    Handler keyDown_;
    Handler keyUp_;
};

// The system-wide hot-key service. It keeps the book of live registrations
// and asks the platform to take a combination while at least one
// registration holds it; the platform part reports presses back through
// deliverKeyDown()/deliverKeyUp(). Must outlive its registrations.
class GlobalHotkeyService {
public:
    GlobalHotkeyService() = default;
    GlobalHotkeyService(const GlobalHotkeyService&) = delete;
    GlobalHotkeyService& operator=(const GlobalHotkeyService&) = delete;
    virtual ~GlobalHotkeyService() = default;

    // Registers the combination. A combination the platform refuses (another
    // application holds it, no such key here) still gives a registration; it
    // never sees a press and says so through isActive(). A later registration
    // of a refused combination asks the platform again.
    std::unique_ptr<GlobalHotkey> registerHotkey(HotkeyCombination combination,
                                                 GlobalHotkey::Handler keyDown = {},
                                                 GlobalHotkey::Handler keyUp = {});

    // Registrations alive now.
    std::size_t registrationCount() const { return live_.size(); }

protected:
    // Take the combination from the platform; false when it was refused.
    virtual bool grab(HotkeyCombination combination) = 0;
    virtual void ungrab(HotkeyCombination combination) = 0;

    // Main thread: hands a press to every live registration of the combination.
    void deliverKeyDown(HotkeyCombination combination);
    void deliverKeyUp(HotkeyCombination combination);

private:
    friend class GlobalHotkey;
    void withdraw(std::uint64_t id);
    void deliver(HotkeyCombination combination, bool down);

    std::map<std::uint64_t, GlobalHotkey*> live_;
    struct Holding {
        int registrations = 0;
        bool taken = false;
    };
    std::map<HotkeyCombination, Holding> holders_;
    std::uint64_t nextId_ = 1;
};

}  // namespace ovara
