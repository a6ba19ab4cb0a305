#pragma once

// Main thread. What the live settings tests ask of the X server directly,
// kept apart from Qt for Xlib's macros.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace ovara::testing {

// The titles of the client windows as the window manager stacks them, bottom
// first (_NET_CLIENT_LIST_STACKING); empty without a window manager. Titles,
// not ids: Qt makes a new native window when a window's flags change.
std::vector<std::string> clientStacking(const std::string& displayName);

// The root window's children that are on screen, bottom first: managed
// windows as their frames, override-redirect ones as they are.
std::vector<unsigned long> viewableStacking(const std::string& displayName);

// Whether an EWMH window manager runs on the display.
bool windowManagerRunning(const std::string& displayName);

// Another application holding a key combination on the root window, as a
// passive grab, for as long as this object lives.
class ForeignKeyGrab {
public:
    // keysym name as Xlib knows it ("x"); modifiers as X masks.
    ForeignKeyGrab(const std::string& displayName, const std::string& keysym, unsigned modifiers);
    ~ForeignKeyGrab();
    ForeignKeyGrab(const ForeignKeyGrab&) = delete;
    ForeignKeyGrab& operator=(const ForeignKeyGrab&) = delete;
    bool holds() const { return holds_; }

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    bool holds_ = false;
};

// X modifier masks, without Xlib's headers.
inline constexpr unsigned kXControlMask = 1u << 2;
inline constexpr unsigned kXAltMask = 1u << 3;  // Mod1

// A child process for the length of a test; terminated on destruction.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> args, const std::string& displayName);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

}  // namespace ovara::testing
