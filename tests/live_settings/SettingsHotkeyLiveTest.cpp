// Main thread. The hotkey recorded in the settings panel moves the real
// global grab on X11; a combination another client holds leaves the old one
// working and says so.
#include "live_settings/LiveDesktopState.h"

#include <QLabel>
#include <QTest>

#include "app/HotkeyManager.h"
#include "linux/x11/X11GlobalHotkeyService.h"
#include "ui/settings/HotkeyRecorder.h"
#include "ui/settings/SettingsView.h"

namespace ovara::testing {
namespace {

using namespace std::chrono_literals;

class SettingsHotkeyLive : public LiveDesktopState {
protected:
    void SetUp() override {
        LiveDesktopState::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        AppState* state = live->state.get();
        keyboard = std::make_unique<PrivateXServer>();
        ASSERT_TRUE(keyboard->isRunning());
        hotkeys = std::make_unique<x11::X11GlobalHotkeyService>(live->queue, keyboard->name());
        ASSERT_TRUE(hotkeys->isConnected());
        manager = std::make_unique<HotkeyManager>(
            *hotkeys, HotkeyManager::Session{[this] { return pill; }, [this] { ++toggles; }, [this] { ++toggles; }});
        ASSERT_TRUE(manager->registerHotkey(state->hotkeyKey.peek(), state->hotkeyModifiers.peek()));
        state->onHotkeyChanged = [this](ShortcutKey key, ModifierFlags modifiers) {
            return manager->registerHotkey(key, modifiers);
        };
        view = std::make_unique<ui::SettingsView>(*state, *frames);
        view->show();
    }
    void TearDown() override {
        view.reset();
        manager.reset();
        hotkeys.reset();
        LiveDesktopState::TearDown();
        keyboard.reset();
    }

    // Clicks the recorder and presses the combination in it, as the user would.
    void record(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        auto& recorder = view->hotkeyRecorder();
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QTest::keyClick(&recorder, key, modifiers);
        ASSERT_TRUE(pollUntil([&] { return !recorder.isRecording(); }, 2s));
    }
    // Presses `pressed`, then a probe combination that surely toggles; every
    // toggle before the probe's came from `pressed`.
    int togglesFrom(const std::string& pressed, const std::string& probe) {
        const int before = toggles;
        typeKeys(keyboard->name(), pressed + " " + probe);
        EXPECT_TRUE(pollUntil([&] { return toggles > before; }, 5s)) << "the probe " << probe << " did not toggle";
        return toggles - before - 1;
    }

    // The grabs and typed keys go to a display of each test's own; the
    // widgets live on the program's desktop.
    std::unique_ptr<PrivateXServer> keyboard;
    std::unique_ptr<x11::X11GlobalHotkeyService> hotkeys;
    std::unique_ptr<HotkeyManager> manager;
    std::unique_ptr<ui::SettingsView> view;
    PillState pill = PillState::collapsed;
    int toggles = 0;
};

TEST_F(SettingsHotkeyLive, ARecordedHotkeyTogglesListeningAndTheOldOneNoLonger) {
    record(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(live->state->hotkeyDisplayString.peek(), "Ctrl+Shift+K");

    typeKeys(keyboard->name(), "ctrl+shift+k");
    ASSERT_TRUE(pollUntil([&] { return toggles == 1; }, 5s)) << "the new hotkey did not toggle listening";
    EXPECT_EQ(togglesFrom("alt+t", "ctrl+shift+k"), 0) << "the old hotkey still toggles";
}

TEST_F(SettingsHotkeyLive, AHotkeyAnotherClientHoldsKeepsTheOldOneWorkingAndSaysSo) {
    ForeignKeyGrab other(keyboard->name(), "x", kXControlMask | kXAltMask);
    ASSERT_TRUE(other.holds());

    record(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(live->state->hotkeyDisplayString.peek(), "Alt+T");
    EXPECT_EQ(view->hotkeyRecorder().labelText().toStdString(), "Alt+T");
    EXPECT_TRUE(view->hotkeyMessage().isVisible());
    EXPECT_EQ(view->hotkeyMessage().text().toStdString(), "Ctrl+Alt+X is in use by another application");
    EXPECT_TRUE(live->preferences.values().empty()) << "the dead combination was saved";

    typeKeys(keyboard->name(), "alt+t");
    EXPECT_TRUE(pollUntil([&] { return toggles == 1; }, 5s)) << "the old hotkey stopped working";
}

}  // namespace
}  // namespace ovara::testing
