#pragma once

// Main thread. Owns the one settings window of the run: a 400 × 640 tool
// window above ordinary windows, below the band the open pill covers where
// the screen has room. Opening it is the user's request: it comes to the
// current workspace and takes the focus, also from a full-screen window that
// would otherwise stay over it. Opening while it is visible brings it forward
// with its state kept; a closed window is never reused, so the next opening
// starts afresh.

#include <QWidget>
#include <functional>
#include <memory>

#include "runtime/Lifetime.h"
#include "ui/common/FrameDriver.h"

namespace ovara {
class AppState;
class DesktopWindows;
class KeyboardLayout;
}  // namespace ovara

namespace ovara::ui {

class SettingsView;

class SettingsPanel final {
public:
    // `desktop` brings the window to the current workspace (may be null).
    SettingsPanel(AppState& state, FrameDriver& frames, std::function<void()> quit = {},
                  DesktopWindows* desktop = nullptr);
    ~SettingsPanel();

    // Shows the panel, reusing a visible one; refreshes the installed languages.
    void showSettings();
    // Above ordinary windows (true) or at their level, so the updater's own
    // windows can come over it; no panel, nothing to do.
    void setRaised(bool raised);

    // Read by the hotkey recorder of each window made from now on; outlives the panel.
    void setKeyboardLayout(const KeyboardLayout* layout) { keyboard_ = layout; }

    // The window while it exists, and its content.
    QWidget* window() const;
    SettingsView* view() const;

    static constexpr QSize kSize{400, 640};
    static constexpr int kTopFade = 28;

private:
    class Window;
    void closed();
    void bringForward();

    AppState& state_;
    FrameDriver& frames_;
    std::function<void()> quit_;
    DesktopWindows* desktop_ = nullptr;
    const KeyboardLayout* keyboard_ = nullptr;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Window> retired_;  // closed, deleted once its close event is over
    Lifetime lifetime_;
};

}  // namespace ovara::ui
