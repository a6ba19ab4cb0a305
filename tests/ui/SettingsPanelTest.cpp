// Main thread (the Qt GUI thread), offscreen, with AppState on the virtual clock.
// The fixture first: its fakes use a name Qt defines as a macro.
#include "app/AppStateFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "PillFixture.h"
#include "fakes/FakeDesktopWindows.h"
#include "ui/settings/HotkeyRecorder.h"
#include "ui/settings/SettingsPanel.h"
#include "ui/settings/SettingsView.h"

using namespace ovara;
using ovara::ui::SettingsPanel;

namespace {

// Builds one SettingsPanel over the fixture's app state and frames, with a quit callback that does
// nothing. The helpers read the refresh counter and the hotkey recorder's state, so a test can
// tell a reused view from a rebuilt one.
class SettingsPanelTest : public ui::test::PillFixture {
protected:
    SettingsPanelTest() { app(); }

    // Tests use this count only as a difference from a value taken just before the steps under
    // test.
    std::int64_t refreshes() { return installedRefreshes(); }
    // Puts the panel's content in a state of its own: a hotkey being recorded.
    void startRecording() { QTest::mouseClick(&panel.view()->hotkeyRecorder(), Qt::LeftButton); }
    // True only between a click on the recorder and the end of a recording. Tests use it as a
    // marker that the same view survived.
    bool recording() { return panel.view()->hotkeyRecorder().isRecording(); }

    SettingsPanel panel{app(), frames, [] {}};
};

TEST_F(SettingsPanelTest, IsATitledToolWindowAboveOthers) {
    // The window is built on the first showing, so window() is only dereferenced after this call.
    panel.showSettings();
    QWidget& window = *panel.window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(400, 640));
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.windowTitle(), "Ovara Settings");
}

TEST_F(SettingsPanelTest, EachOpeningTakesTheFocus) {
    panel.showSettings();
    QWidget* window = panel.window();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    // Another top-level window takes the focus. The second opening must then activate the same
    // window again, rather than rely on it still being active.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    panel.showSettings();
    EXPECT_EQ(panel.window(), window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

TEST_F(SettingsPanelTest, OpeningAgainReusesTheVisiblePanelWithItsState) {
    auto before = refreshes();
    panel.showSettings();
    QWidget* first = panel.window();
    startRecording();
    panel.showSettings();
    EXPECT_EQ(panel.window(), first);
    EXPECT_TRUE(recording());
    // Two openings give two refreshes even though the second one reuses the window, so refreshes
    // follow openings rather than window builds.
    EXPECT_EQ(refreshes() - before, 2);
}

// Left on another workspace, the panel would open there, out of sight.
TEST_F(SettingsPanelTest, EachOpeningBringsThePanelToTheCurrentWorkspace) {
    // The fake records each window the panel asks to move, one entry per request.
    fakes::FakeDesktopWindows desktop;
    // A second panel that takes the fake as its fourth argument, separate from the fixture's
    // panel, which is built without one.
    SettingsPanel moved(app(), frames, [] {}, &desktop);
    moved.showSettings();
    moved.showSettings();
    const NativeWindowId window = moved.window()->winId();
    EXPECT_EQ(desktop.movedToCurrentWorkspace, (std::vector<NativeWindowId>{window, window}));
}

TEST_F(SettingsPanelTest, ClosingThenOpeningBuildsAFreshPanel) {
    panel.showSettings();
    startRecording();
    auto before = refreshes();
    // Closing alone counts one refresh and clears the panel's window at once, before any event is
    // processed.
    panel.window()->close();
    EXPECT_EQ(refreshes() - before, 1);
    EXPECT_EQ(panel.window(), nullptr);
    // Lets the closed window's deferred work run before the next opening.
    settle();
    panel.showSettings();
    ASSERT_NE(panel.window(), nullptr);
    EXPECT_FALSE(recording());
    // One refresh from the close and one from the new opening, with a fresh view that is no longer
    // recording.
    EXPECT_EQ(refreshes() - before, 2);
}

TEST_F(SettingsPanelTest, UpdaterLowersThePanelUntilRaisedOrReopened) {
    panel.setRaised(false);  // no panel: nothing to do
    panel.showSettings();
    // Changing a widget's window flags hides it in Qt, so the panel shows it again.
    // WA_ShowWithoutActivating keeps that second showing from taking the focus.
    panel.setRaised(false);
    EXPECT_FALSE(panel.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.window()->isVisible());
    // Shown again for the flags, which is no opening: the focus stays where it is.
    EXPECT_TRUE(panel.window()->testAttribute(Qt::WA_ShowWithoutActivating));
    panel.showSettings();
    EXPECT_TRUE(panel.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    panel.setRaised(false);
    panel.setRaised(true);
    EXPECT_TRUE(panel.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.window()->isVisible());
}

TEST_F(SettingsPanelTest, RapidOpenAndCloseLeavesNothingBehind) {
    auto before = refreshes();
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    // Settling after every third showing and after every other close mixes closes that have
    // pending events with closes that do not. Each of the 100 rounds opens and closes once, which
    // gives 200 refreshes.
    for (int round = 0; round < 100; ++round) {
        panel.showSettings();
        if (round % 3 == 0) settle();
        panel.window()->close();
        if (round % 2 == 0) settle();
    }
    settle();
    EXPECT_EQ(panel.window(), nullptr);
    EXPECT_EQ(refreshes() - before, 200);
    // Each closed window must be destroyed rather than merely hidden, or the count of top-level
    // widgets would grow by up to 100.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore) << "closed panels were left behind";
}

TEST_F(SettingsPanelTest, HiddenPanelIsReplacedNotReused) {
    panel.showSettings();
    startRecording();
    // A hidden window counts as gone: the next opening builds a new view, so the recording is
    // lost.
    panel.window()->hide();  // ordered out by something else
    panel.showSettings();
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_FALSE(recording());
}

// Preferences another version or the user left behind that name nothing we know.
class SettingsPanelBadPreferencesTest : public ui::test::PillFixture {};

TEST_F(SettingsPanelBadPreferencesTest, UnknownLanguagesAndSourceShowTheDefaultsAndStayOnDisk) {
    preferences.setString(kLanguageFromKey, "tlh");
    preferences.setString(kLanguageToKey, "");
    preferences.setString("audioSource", "loopback-7");
    preferences.setBool(kUseFastTranslationKey, false);
    // A snapshot of every stored value, taken after all four writes. The comparison below catches
    // any key written back, not only these four.
    const auto saved = preferences.values();
    app().installedLanguages = {SupportedLanguage::portuguese, SupportedLanguage::german};

    // The panel's view reads the unknown values written above and must fall back to English,
    // Portuguese and Both (radio index 2) without storing them.
    SettingsPanel panel{app(), frames, [] {}};
    panel.showSettings();
    settle();
    const ui::SettingsView& view = *panel.view();
    EXPECT_EQ(view.sourceMenu().currentText().toStdString(), "English");
    EXPECT_EQ(view.targetMenu().currentText().toStdString(), "Portuguese");
    EXPECT_TRUE(view.audioSourceButton(2).isChecked()) << "Both";
    panel.window()->close();
    settle();
    EXPECT_EQ(preferences.values(), saved) << "opening and closing the panel rewrote the preferences";
}

}  // namespace
