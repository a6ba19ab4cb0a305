// Main thread (the Qt GUI thread), offscreen, deliveries on the virtual clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <X11/keysym.h>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "UiTestSupport.h"
#include "linux/x11/X11KeyboardLayout.h"
#include "runtime/Observable.h"
#include "runtime/VirtualMainQueue.h"
#include "ui/settings/HotkeyRecorder.h"

using namespace ovara;
using ovara::ui::HotkeyRecorder;

namespace {

// X key codes of a PC keyboard, and their unshifted keysyms.
const std::map<unsigned int, unsigned long> kBaseSymbols{
    {9, XK_Escape}, {10, XK_1}, {28, XK_t}, {36, XK_Return}, {65, XK_space}, {104, XK_KP_Enter},
};

// A left click on the recorder, which starts or stops recording.
struct Click {};
// A key press. The recorder can use its X key code and shifted keysym to find the key as
// unshifted, so Shift+1 arriving as "!" is still recorded as 1.
struct Press {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    unsigned int keyCode = 0;      // 0: an event without X codes
    unsigned long keySymbol = 0;  // the shifted keysym X reports
};
// A key release, sent without X codes.
struct Release {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
};
// Advances the virtual main queue by this many seconds, running any deliveries that fall due.
struct Wait {
    double seconds;
};
// Checks the label text and how many recordings have been delivered so far.
struct Expect {
    const char* label;
    int recordings;
};
using Step = std::variant<Click, Press, Release, Wait, Expect>;

// One call of the recording callback, with its key and modifiers.
struct Recorded {
    ShortcutKey key;
    ModifierFlags flags;
    friend bool operator==(const Recorded&, const Recorded&) = default;
};

// Steps run in order. display is the stored text at the end. A present recorded value means
// exactly one recording was made; an absent one means none.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string display;                // the stored text at the end
    std::optional<Recorded> recorded;  // the one recording, if any
};

// Short names that keep the case table readable.
constexpr auto kNone = Qt::NoModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;
constexpr auto kShift = Qt::ShiftModifier;

// Alt+T with its PC key code and keysym, used by several cases.
const Press kAltT{Qt::Key_T, kAlt, 28, XK_t};

const std::vector<Case> kCases{
    {"OptionT",
     {Click{}, Expect{"Recording...", 0}, kAltT, Expect{"Alt+T", 0}, Wait{0.149}, Expect{"Alt+T", 0}, Wait{0.001},
      Expect{"Alt+T", 1}},
     "Alt+T",
     Recorded{ShortcutKey::t, ModifierFlags::option()}},
    {"KeyAloneIgnored",
     {Click{}, Press{Qt::Key_T, kNone, 28, XK_t}, Wait{0.5}, Expect{"Recording...", 0}},
     "Super+X",
     std::nullopt},
    {"ShiftAloneIsEnough",
     {Click{}, Press{Qt::Key_T, kShift, 28, XK_T}, Wait{0.15}},
     "Shift+T",
     Recorded{ShortcutKey::t, ModifierFlags::shift()}},
    {"ShiftedDigitIsItsKey",
     {Click{}, Press{Qt::Key_Exclam, kCtrl | kShift, 10, XK_exclam}, Wait{0.15}},
     "Ctrl+Shift+1",
     Recorded{ShortcutKey::one, ModifierFlags::control() | ModifierFlags::shift()}},
    {"HeldModifiersPreview",
     {Click{}, Press{Qt::Key_Control, kNone, 37, XK_Control_L}, Expect{"Ctrl", 0},
      Press{Qt::Key_Alt, kCtrl, 64, XK_Alt_L}, Expect{"Ctrl+Alt", 0}, Release{Qt::Key_Alt, kCtrl | kAlt},
      Expect{"Ctrl", 0}, Release{Qt::Key_Control, kCtrl}, Expect{"Recording...", 0}},
     "Super+X",
     std::nullopt},
    {"EscapeCancelsWithModifiers",
     {Click{}, Press{Qt::Key_Escape, kCtrl, 9, XK_Escape}, Expect{"Super+X", 0}, Wait{0.5}},
     "Super+X",
     std::nullopt},
    {"ControlSpace",
     {Click{}, Press{Qt::Key_Space, kCtrl, 65, XK_space}, Wait{0.15}},
     "Ctrl+Space",
     Recorded{ShortcutKey::space, ModifierFlags::control()}},
    {"KeypadEnter",
     {Click{}, Press{Qt::Key_Enter, kCtrl | Qt::KeypadModifier, 104, XK_KP_Enter}, Wait{0.15}},
     "Ctrl+Keypad Enter",
     Recorded{ShortcutKey::keypadEnter, ModifierFlags::control()}},
    {"Return",
     {Click{}, Press{Qt::Key_Return, kCtrl, 36, XK_Return}, Wait{0.15}},
     "Ctrl+Return",
     Recorded{ShortcutKey::return_, ModifierFlags::control()}},
    {"SecondClickCancelsPendingDelivery",
     {Click{}, kAltT, Wait{0.1}, Click{}, Expect{"Super+X", 0}, Wait{0.5}, Click{}, Wait{0.5},
      Expect{"Recording...", 0}},
     "Super+X",
     std::nullopt},
    {"FirstOfQuickPressesWins",
     {Click{}, kAltT, Wait{0.05}, Press{Qt::Key_Space, kCtrl, 65, XK_space}, Expect{"Ctrl+Space", 0}, Wait{0.5},
      Expect{"Alt+T", 1}},
     "Alt+T",
     Recorded{ShortcutKey::t, ModifierFlags::option()}},
    {"EventsWithoutXCodes",
     {Click{}, Press{Qt::Key_T, kAlt}, Wait{0.15}},
     "Alt+T",
     Recorded{ShortcutKey::t, ModifierFlags::option()}},
};

// Members are initialised in declaration order, so the queue exists before frames and recordings
// exists before the recorder whose callback fills it. The callback accepts every shortcut it is
// offered.
class HotkeyRecorderTest : public ::testing::TestWithParam<Case> {
protected:
    // Before the recorder below: a widget needs the application first, also
    // when this is the only test a run starts.
    QApplication& app = ui::test::application();
    VirtualMainQueue queue;
    ui::FrameDriver frames{queue, ui::test::kFrame};
    Observable<std::string> display{"Super+X"};
    std::vector<Recorded> recordings;
    HotkeyRecorder recorder{display, frames, [this](ShortcutKey key, ModifierFlags flags) {
                                recordings.push_back({key, flags});
                                return true;
                            }};
};

TEST_P(HotkeyRecorderTest, RecordsTheFirstModifiedKey) {
    // The fake layout finds unshifted keysyms in kBaseSymbols and returns 0 for any other code,
    // such as the modifier keys.
    const x11::X11KeyboardLayout keyboard([](unsigned int code) {
        auto found = kBaseSymbols.find(code);
        return found == kBaseSymbols.end() ? 0UL : found->second;
    });
    recorder.setKeyboardLayout(&keyboard);
    recorder.resize(recorder.sizeHint());
    recorder.show();
    for (const Step& step : GetParam().steps) {
        if (std::holds_alternative<Click>(step)) {
            QTest::mouseClick(&recorder, Qt::LeftButton);
        } else if (auto* press = std::get_if<Press>(&step)) {
            // The native scan code is the X key code, the native virtual key is the shifted
            // keysym, and native modifiers are 0.
            QKeyEvent event(QEvent::KeyPress, press->qtKey, press->modifiers, press->keyCode,
                            static_cast<quint32>(press->keySymbol), 0);
            QApplication::sendEvent(&recorder, &event);
        } else if (auto* release = std::get_if<Release>(&step)) {
            QKeyEvent event(QEvent::KeyRelease, release->qtKey, release->modifiers);
            QApplication::sendEvent(&recorder, &event);
        } else if (auto* wait = std::get_if<Wait>(&step)) {
            queue.advanceSeconds(wait->seconds);
        } else if (auto* expect = std::get_if<Expect>(&step)) {
            EXPECT_EQ(recorder.labelText().toStdString(), expect->label);
            EXPECT_EQ(static_cast<int>(recordings.size()), expect->recordings);
        }
    }
    // A stored display only changes when a recording is delivered and accepted. Otherwise it keeps
    // its starting value.
    EXPECT_EQ(display.peek(), GetParam().display);
    if (GetParam().recorded) {
        ASSERT_EQ(recordings.size(), 1u);
        EXPECT_EQ(recordings.front(), *GetParam().recorded);
        EXPECT_FALSE(recorder.isRecording());
        // After a recording, recording has stopped and the label shows the stored shortcut.
        EXPECT_EQ(recorder.labelText().toStdString(), GetParam().display);
    } else {
        EXPECT_TRUE(recordings.empty());
    }
}

// Each instance is named after its case, so a failure names the scenario.
INSTANTIATE_TEST_SUITE_P(Cases, HotkeyRecorderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The recorder is destroyed while its delivery is still pending. Once that delivery would have
// been due, nothing is recorded and the display is unchanged.
TEST(HotkeyRecorderLifetimeTest, DeliveryAfterTheButtonIsGoneDoesNothing) {
    ui::test::VirtualFrames clock;
    VirtualMainQueue& queue = clock.queue;
    Observable<std::string> display{"Super+X"};
    int recordings = 0;
    {
        // The pre-increment counts each call and returns true, accepting the shortcut.
        HotkeyRecorder recorder(display, clock.frames, [&](ShortcutKey, ModifierFlags) { return ++recordings > 0; });
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QTest::keyClick(&recorder, Qt::Key_T, Qt::AltModifier);
    }
    queue.advanceSeconds(1);
    EXPECT_EQ(recordings, 0);
    EXPECT_EQ(display.peek(), "Super+X");
}

// The callback turns the shortcut down. It is still offered once and recording still ends, but the
// display and label keep the previous shortcut.
TEST(HotkeyRecorderLifetimeTest, ATurnedDownShortcutLeavesTheShownOneAlone) {
    ui::test::VirtualFrames clock;
    VirtualMainQueue& queue = clock.queue;
    Observable<std::string> display{"Alt+T"};
    int offers = 0;
    HotkeyRecorder recorder(display, clock.frames, [&](ShortcutKey, ModifierFlags) {
        ++offers;
        return false;
    });
    QTest::mouseClick(&recorder, Qt::LeftButton);
    QTest::keyClick(&recorder, Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    queue.advanceSeconds(1);
    EXPECT_EQ(offers, 1);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(display.peek(), "Alt+T");
    EXPECT_EQ(recorder.labelText().toStdString(), "Alt+T");
}

// A recorder in a window beside a text field, recording once start() ran.
class RecorderWindow : public ::testing::Test {
public:
    QApplication& app = ui::test::application();
    VirtualMainQueue queue;
    ui::FrameDriver frames{queue, ui::test::kFrame};
    Observable<std::string> display{"Super+X"};
    int recordings = 0;
    QWidget window;
    // The text field gives focus somewhere else to go inside the same window.
    QLineEdit field{&window};
    // Before the window goes: a child the window deletes would be deleted twice.
    std::unique_ptr<HotkeyRecorder> recorder = std::make_unique<HotkeyRecorder>(
        display, frames, [this](ShortcutKey, ModifierFlags) { return ++recordings > 0; }, &window);

    // The window must be active before the click, so that recording can start and take the
    // keyboard.
    void start() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(recorder.get(), Qt::LeftButton);
        ASSERT_TRUE(recorder->isRecording());
    }
    // These events have no X codes, so the recorder relies on the Qt key alone.
    void press(int qtKey, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers);
        QApplication::sendEvent(recorder.get(), &event);
    }
    // Another window of the desktop takes the focus, for as long as `meanwhile` runs.
    void anotherWindowInFront(const std::function<void()>& meanwhile) {
        // other lives only for this call. When meanwhile returns, it is destroyed and the focus
        // can go back.
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        meanwhile();
    }
};

// While recording the button has the keyboard to itself (on X11 an active
// grab, ahead of the passive grabs of global shortcuts), and every way the
// recording ends lets go of it.
struct RecordingEnd {
    const char* name;
    std::function<void(RecorderWindow&)> end;
    int recordings;
    // Lets gtest print a parameter by its name.
    friend void PrintTo(const RecordingEnd& end, std::ostream* out) { *out << end.name; }
};

// Each entry ends a recording in one way, with the number of recordings expected afterwards. Only
// Recorded delivers one, once kDeliveryDelay has passed. For AnotherWindowComesToTheFront, the
// grace period runs out while the other window is active, so focus is really lost.
const RecordingEnd kRecordingEnds[] = {
    {"Recorded",
     [](RecorderWindow& t) {
         t.press(Qt::Key_T, Qt::AltModifier);
         t.queue.advance(HotkeyRecorder::kDeliveryDelay);
     },
     1},
    {"Escape", [](RecorderWindow& t) { t.press(Qt::Key_Escape, Qt::NoModifier); }, 0},
    {"SecondClick", [](RecorderWindow& t) { QTest::mouseClick(t.recorder.get(), Qt::LeftButton); }, 0},
    {"FocusMovesAway", [](RecorderWindow& t) { t.field.setFocus(Qt::MouseFocusReason); }, 0},
    {"AnotherWindowComesToTheFront",
     [](RecorderWindow& t) { t.anotherWindowInFront([&] { t.queue.advance(HotkeyRecorder::kFocusLossGrace); }); },
     0},
    {"WindowClosed", [](RecorderWindow& t) { t.window.close(); }, 0},
    {"ButtonDestroyed", [](RecorderWindow& t) { t.recorder.reset(); }, 0},
};

// Combines the window fixture with a RecordingEnd parameter.
class RecorderInWindow : public RecorderWindow, public ::testing::WithParamInterface<RecordingEnd> {};

TEST_P(RecorderInWindow, HoldsTheKeyboardExactlyWhileRecording) {
    start();
    EXPECT_EQ(QWidget::keyboardGrabber(), recorder.get());
    // A modifier held and a key without one keep the recording and the keyboard.
    press(Qt::Key_Control, Qt::NoModifier);
    press(Qt::Key_T, Qt::NoModifier);
    queue.advanceSeconds(0.5);
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), recorder.get());

    // After any of the ways to end, no widget may still hold the keyboard. A destroyed recorder
    // leaves recorder null, so its state is checked only if it still exists.
    GetParam().end(*this);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    if (recorder) {
        EXPECT_FALSE(recorder->isRecording());
    }
    // One more second lets any pending delivery run before recordings are counted.
    queue.advanceSeconds(1);
    EXPECT_EQ(recordings, GetParam().recordings);
}

INSTANTIATE_TEST_SUITE_P(Ends, RecorderInWindow, ::testing::ValuesIn(kRecordingEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// Taking the keyboard, X reports the window losing the focus and at once
// regaining it: the recording goes on and still records.
TEST_F(RecorderWindow, AFocusLossUndoneAtOnceKeepsRecording) {
    // The focus comes back while the other window is still alive, inside the grace period. Waiting
    // twice the grace afterwards shows that the earlier loss was dropped.
    start();
    anotherWindowInFront([&] {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    });
    queue.advance(HotkeyRecorder::kFocusLossGrace * 2);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), recorder.get());
    press(Qt::Key_T, Qt::AltModifier);
    queue.advance(HotkeyRecorder::kDeliveryDelay);
    EXPECT_EQ(recordings, 1);
    EXPECT_EQ(display.peek(), "Alt+T");
}

// Starting to record, holding a modifier and ending each fade the label's
// colours over 0.12 s with an ease-out: past halfway at the midpoint, at the
// new colour when it ends, and a change mid-fade starts from what is shown.
TEST(HotkeyRecorderLookTest, LabelColoursFadeOverATenthOfASecond) {
    ui::test::VirtualFrames clock;
    Observable<std::string> display{"Alt+T"};
    HotkeyRecorder recorder(display, clock.frames, [](ShortcutKey, ModifierFlags) { return true; });
    recorder.show();
    // The alpha of the fill colour: 0.06 at rest, 0.12 while recording, 0.18 while a modifier is
    // held.
    auto fill = [&] { return recorder.fillColor().alphaF(); };
    EXPECT_NEAR(fill(), 0.06, 0.005);

    struct Case {
        const char* name;
        std::function<void()> change;
        double from, to;
    };
    const Case cases[] = {
        {"start recording", [&] { QTest::mouseClick(&recorder, Qt::LeftButton); }, 0.06, 0.12},
        {"hold Ctrl",
         [&] {
             QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
             QApplication::sendEvent(&recorder, &control);
         },
         0.12, 0.18},
        {"second click", [&] { QTest::mouseClick(&recorder, Qt::LeftButton); }, 0.18, 0.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Right after a change the fill has not moved yet. Each fade runs from the colour
        // currently shown.
        EXPECT_NEAR(fill(), c.from, 0.005);
        clock.advance(0.06);
        const double half = (c.from + c.to) / 2;
        // At 0.06 s, half of the 0.12 s fade, an ease-out is already more than halfway to its
        // target.
        EXPECT_GT(std::abs(fill() - c.from), std::abs(half - c.from));  // ease-out: more than half the way
        EXPECT_GT(std::abs(c.to - fill()), 0.002);
        // 0.121 s in total is just past the fade's end, so the fill is at its target. The frames
        // have stopped 0.05 s later.
        clock.advance(0.061);
        EXPECT_NEAR(fill(), c.to, 0.002);
        clock.advance(0.05);
        EXPECT_FALSE(clock.frames.isRunning());  // at rest, no frames
    }

    // Released before its fade ended: the next fade starts where the last one was.
    QTest::mouseClick(&recorder, Qt::LeftButton);
    clock.advance(0.03);
    const double shown = fill();
    QTest::mouseClick(&recorder, Qt::LeftButton);
    // The reverse fade starts from the partly faded value, not from the 0.12 target.
    EXPECT_NEAR(fill(), shown, 0.002);
    clock.advance(0.2);
    EXPECT_NEAR(fill(), 0.06, 0.002);
}

}  // namespace
