// Main thread. The hotkey recorded in the settings panel moves the real
// global grab on X11; a combination another client holds leaves the old one
// working and says so. While recording, the panel has every key of the
// keyboard, also those other programs and Ovara itself hold.
#include "live_settings/LiveDesktopState.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app/HotkeyManager.h"
#include "linux/x11/X11GlobalHotkeyService.h"
#include "linux/x11/X11KeyboardLayout.h"
#include "ui/settings/HotkeyRecorder.h"
#include "ui/settings/SettingsPanel.h"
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
        if (keysOnDesktop()) {
            keys = displayName();
        } else {
            keyboard = std::make_unique<PrivateXServer>();
            ASSERT_TRUE(keyboard->isRunning());
            keys = keyboard->name();
        }
        hotkeys = std::make_unique<x11::X11GlobalHotkeyService>(live->queue, keys);
        ASSERT_TRUE(hotkeys->isConnected());
        manager = std::make_unique<HotkeyManager>(
            *hotkeys, HotkeyManager::Session{[this] { return pill; }, [this] { ++toggles; }, [this] { ++toggles; }});
        ASSERT_TRUE(manager->registerHotkey(state->hotkeyKey.peek(), state->hotkeyModifiers.peek()));
        state->onHotkeyChanged = [this](ShortcutKey key, ModifierFlags modifiers) {
            return manager->registerHotkey(key, modifiers);
        };
        panel = std::make_unique<ui::SettingsPanel>(*state, *frames);
        panel->setKeyboardLayout(&layout);
        panel->showSettings();
        // Focused as after the user's click on it: a recording ends when the panel loses the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
    }
    void TearDown() override {
        panel.reset();
        manager.reset();
        hotkeys.reset();
        LiveDesktopState::TearDown();
        keyboard.reset();
    }

    // Whether grabs are taken and keys typed on the desktop the panel is on,
    // rather than on a display of the test's own.
    virtual bool keysOnDesktop() const { return false; }

    ui::SettingsView& view() const { return *panel->view(); }

    // Clicks the recorder and presses the combination in it, as the user would.
    void record(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        auto& recorder = view().hotkeyRecorder();
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QTest::keyClick(&recorder, key, modifiers);
        ASSERT_TRUE(pollUntil([&] { return !recorder.isRecording(); }, 2s));
    }
    // Presses `pressed`, then a probe combination that surely toggles; every
    // toggle before the probe's came from `pressed`.
    int togglesFrom(const std::string& pressed, const std::string& probe) {
        const int before = toggles;
        typeKeys(keys, pressed + " " + probe);
        EXPECT_TRUE(pollUntil([&] { return toggles > before; }, 5s)) << "the probe " << probe << " did not toggle";
        return toggles - before - 1;
    }

    // Unless keysOnDesktop(), the grabs and typed keys go to a display of
    // each test's own; the panel lives on the program's desktop.
    std::unique_ptr<PrivateXServer> keyboard;
    std::string keys;
    std::unique_ptr<x11::X11GlobalHotkeyService> hotkeys;
    std::unique_ptr<HotkeyManager> manager;
    x11::X11KeyboardLayout layout;
    std::unique_ptr<ui::SettingsPanel> panel;
    PillState pill = PillState::collapsed;
    int toggles = 0;
};

TEST_F(SettingsHotkeyLive, ARecordedHotkeyTogglesListeningAndTheOldOneNoLonger) {
    record(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(live->state->hotkeyDisplayString.peek(), "Ctrl+Shift+K");

    typeKeys(keys, "ctrl+shift+k");
    ASSERT_TRUE(pollUntil([&] { return toggles == 1; }, 5s)) << "the new hotkey did not toggle listening";
    EXPECT_EQ(togglesFrom("alt+t", "ctrl+shift+k"), 0) << "the old hotkey still toggles";
}

TEST_F(SettingsHotkeyLive, AHotkeyAnotherClientHoldsKeepsTheOldOneWorkingAndSaysSo) {
    ForeignKeyGrab other(keys, "x", kXControlMask | kXAltMask);
    ASSERT_TRUE(other.holds());

    record(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(live->state->hotkeyDisplayString.peek(), "Alt+T");
    EXPECT_EQ(view().hotkeyRecorder().labelText().toStdString(), "Alt+T");
    EXPECT_TRUE(view().hotkeyMessage().isVisible());
    EXPECT_EQ(view().hotkeyMessage().text().toStdString(), "Ctrl+Alt+X is in use by another application");
    EXPECT_TRUE(live->preferences.values().empty()) << "the dead combination was saved";

    typeKeys(keys, "alt+t");
    EXPECT_TRUE(pollUntil([&] { return toggles == 1; }, 5s)) << "the old hotkey stopped working";
}

// How one recording ends, with keys typed on the desktop through XTEST.
struct Recording {
    const char* name;
    const char* typed;    // empty: the panel is closed instead
    bool recorded;        // the combination was taken and saved
    const char* message;  // the line under the recorder; empty: none shown
    friend void PrintTo(const Recording& recording, std::ostream* out) { *out << recording.name; }
};

const Recording kRecordings[] = {
    {"HeldByAnotherOvara", "ctrl+alt+x", false, "Ctrl+Alt+X is in use by another application"},
    {"OvarasOwnHotkey", "alt+t", true, ""},
    {"Escape", "Escape", false, ""},
    {"PanelClosed", "", false, ""},
};

// Ovara with Alt+T, a second Ovara holding Ctrl+Alt+X, both on the desktop.
class HotkeyRecordingLive : public SettingsHotkeyLive, public ::testing::WithParamInterface<Recording> {
protected:
    bool keysOnDesktop() const override { return true; }
    void SetUp() override {
        SettingsHotkeyLive::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        otherHotkeys = std::make_unique<x11::X11GlobalHotkeyService>(live->queue, keys);
        ASSERT_TRUE(otherHotkeys->isConnected());
        otherOvara = std::make_unique<HotkeyManager>(
            *otherHotkeys, HotkeyManager::Session{[] { return PillState::collapsed; }, [this] { ++otherToggles; },
                                                  [this] { ++otherToggles; }});
        ASSERT_TRUE(otherOvara->registerHotkey(ShortcutKey::x, ModifierFlags::control() | ModifierFlags::option()));
    }
    void TearDown() override {
        otherOvara.reset();
        otherHotkeys.reset();
        SettingsHotkeyLive::TearDown();
    }

    std::unique_ptr<x11::X11GlobalHotkeyService> otherHotkeys;
    std::unique_ptr<HotkeyManager> otherOvara;
    int otherToggles = 0;
};

TEST_P(HotkeyRecordingLive, TheRecorderHasEveryKeyUntilRecordingEnds) {
    const Recording& recording = GetParam();
    QPointer<ui::HotkeyRecorder> recorder = &view().hotkeyRecorder();
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    if (*recording.typed) {
        typeKeys(keys, recording.typed);
    } else {
        panel->window()->close();
    }
    ASSERT_TRUE(pollUntil([&] { return !recorder || !recorder->isRecording(); }, 5s))
        << "still recording, showing " << recorder->labelText().toStdString();

    EXPECT_EQ(live->state->hotkeyDisplayString.peek(), "Alt+T");
    EXPECT_EQ(live->preferences.values().empty(), !recording.recorded);
    if (panel->view()) {
        EXPECT_EQ(view().hotkeyMessage().isVisible(), *recording.message != 0);
        if (*recording.message) {
            EXPECT_EQ(view().hotkeyMessage().text().toStdString(), recording.message);
        }
    }

    // The keyboard is free again and each Ovara's hotkey reaches it; a
    // count above one means a key typed while recording got there too.
    typeKeys(keys, "ctrl+alt+x alt+t");
    EXPECT_TRUE(pollUntil([&] { return otherToggles > 0 && toggles > 0; }, 5s)) << "the keyboard stayed taken";
    EXPECT_EQ(otherToggles, 1);
    EXPECT_EQ(toggles, 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, HotkeyRecordingLive, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovara::testing
