// Main thread. The caption overlay on a real screen when things go wrong:
// translation dying mid-caption, the screen going away or changing size,
// an endless transcript, and the hotkey hammered.
#include "live_overlay/LiveOverlayFixture.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/HotkeyManager.h"
#include "linux/x11/X11GlobalHotkeyService.h"
#include "ui/overlay/CaptionTextView.h"
#include "ui/overlay/PillContentView.h"

namespace ovara::testing {
namespace {

class OverlayFaults : public LiveOverlayFixture {
protected:
    // Null when the pill shows some content other than the subtitle view, because the dynamic_cast
    // then fails; caption() turns that case into an empty string so waits can poll it at any
    // moment.
    const ui::SubtitlePillView* subtitles() const { return dynamic_cast<ui::SubtitlePillView*>(pill().content()); }
    QString caption() const { return subtitles() ? subtitles()->caption().text() : QString(); }

    // Switches the screen to a mode and waits until Qt has seen it.
    bool screenMode(int width, int height) {
        // For 1024 × 768 the name is "1024x768". The modeline below then gives horizontal timings
        // 1024 to 1027 and vertical 768 to 771 at a clock of 60.
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        if (width != PrivateDesktop::kWidth) {
            // Xvfb knows only its own size; these fail harmlessly once the mode exists.
            desktop->xrandr({"--newmode", mode, "60", std::to_string(width), std::to_string(width + 1),
                             std::to_string(width + 2), std::to_string(width + 3), std::to_string(height),
                             std::to_string(height + 1), std::to_string(height + 2), std::to_string(height + 3)});
            desktop->xrandr({"--addmode", "screen", mode});
        }
        // Success needs both the xrandr switch and Qt's primary screen reporting the new width.
        // Only the width is compared, so a mode differing from the current one only in height
        // would pass at once.
        return desktop->xrandr({"--output", "screen", "--mode", mode}) && waitFor([&] {
                   const QScreen* screen = QGuiApplication::primaryScreen();
                   return screen && screen->geometry().width() == width;
               });
    }
};

TEST_F(OverlayFaults, TranslationDyingMidCaptionShowsTheSourceTextThenRecovers) {
    showOverlay();
    app().startListening();
    ASSERT_TRUE(waitFor([&] { return app().pillState.peek() == PillState::listening; }));
    // The pill obtains the session for the configuration listening started with.
    const auto asked = [&](std::size_t count) {
        for (const auto& session : services.sessions)
            if (session->requestCount() == count) return session;
        return std::shared_ptr<fakes::FakeTranslationSession>();
    };

    router->onTranscript("the pipeline dies");
    std::shared_ptr<fakes::FakeTranslationSession> session;
    // The assignment sits inside the poll, so session keeps the session found on the poll that
    // succeeded.
    ASSERT_TRUE(waitFor([&] { return (session = asked(1)) != nullptr; }));
    // Once the session fails, the caption must fall back to the transcript text itself rather than
    // stay empty.
    session->fail();
    EXPECT_TRUE(waitFor([&] { return caption() == QStringLiteral("the pipeline dies"); })) << caption().toStdString();

    router->onTranscript("the pipeline dies and comes back");
    queue.advance(seconds(1));  // past the pause between volatile requests
    // Waiting on the same session reaching two requests shows that the failed session is asked
    // again rather than replaced.
    ASSERT_TRUE(waitFor([&] { return session->requestCount() == 2; }));
    session->succeed("la tubería vuelve");
    EXPECT_TRUE(waitFor([&] { return caption() == QStringLiteral("la tubería vuelve"); })) << caption().toStdString();
    // Recovery also leaves the pill in the translating state, not in an error or listening state.
    EXPECT_EQ(app().pillState.peek(), PillState::translating);
}

TEST_F(OverlayFaults, ScreenResizedWhileTranslatingPlacesThePanelOnceHalfASecondAfterTheLastChange) {
    showOverlay();
    app().pillState = PillState::translating;
    app().currentTranslation = "a caption on a screen that changes size";
    settleAnimations();
    // Counts Move events on the overlay window. The filter returns false, so every event still
    // reaches the window.
    int moves = 0;
    struct MoveCounter : QObject {
        int* moves;
        explicit MoveCounter(int* m) : moves(m) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Move) ++*moves;
            return false;
        }
    } counter(&moves);
    overlay->window().installEventFilter(&counter);

    // The two changes are 0.3 s apart. The half-second delay restarts at the second one, so 0.49 s
    // after it nothing may have moved yet.
    ASSERT_TRUE(screenMode(1024, 768));
    queue.advance(seconds(0.3));
    ASSERT_TRUE(screenMode(800, 600));
    queue.advance(seconds(0.49));
    pump();
    EXPECT_EQ(moves, 0) << "not before half a second after the last change";
    // Still centred on the original screen: with the 620-wide panel, x is (kWidth − 620) / 2.
    EXPECT_EQ(overlay->window().x(), (PrivateDesktop::kWidth - 620) / 2);
    // This brings the total to 0.51 s past the last change. On an 800-wide screen the expected x
    // is (800 − 620) / 2 = 90.
    queue.advance(seconds(0.02));
    EXPECT_TRUE(waitFor([&] { return desktop->geometry(panel()).x() == (800 - 620) / 2; }))
        << desktop->geometry(panel()).x();
    // Two more quiet seconds with still no further move prove that both changes together gave
    // exactly one placement.
    queue.advance(seconds(2));
    pump();
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(caption(), QStringLiteral("a caption on a screen that changes size"));

    overlay->window().removeEventFilter(&counter);
    // Restores the desktop's own mode so later tests start from the usual size.
    EXPECT_TRUE(screenMode(PrivateDesktop::kWidth, PrivateDesktop::kHeight));
}

TEST_F(OverlayFaults, ScreenSwitchedOffAndBackKeepsThePanelAndPlacesItAgain) {
    showOverlay();
    app().startListening();
    ASSERT_TRUE(waitFor([&] { return app().pillState.peek() == PillState::listening; }));
    const auto primaryName = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->name() : QString();
    };
    // The primary screen's name before the output is switched off, used to recognise its return.
    const QString output = primaryName();

    desktop->xrandr({"--output", "screen", "--off"});  // Xvfb complains, yet does it
    // Qt stands in a screen of its own for the missing output.
    ASSERT_TRUE(waitFor([&] { return primaryName() != output; }));
    // Runs the virtual clock while the output is off, so any delayed placement happens then; the
    // panel must stay mapped through it.
    queue.advance(seconds(1));
    pump();
    EXPECT_TRUE(desktop->isViewable(panel()));
    ASSERT_TRUE(desktop->xrandr({"--output", "screen", "--auto"}));
    ASSERT_TRUE(waitFor([&] { return primaryName() == output; }));
    queue.advance(seconds(1));
    // Back on the original output, the panel is 620 × 170 at the top edge, horizontally centred.
    EXPECT_TRUE(waitFor([&] { return desktop->geometry(panel()) == QRect((PrivateDesktop::kWidth - 620) / 2, 0, 620, 170); }))
        << desktop->geometry(panel()).x() << "," << desktop->geometry(panel()).y();
    EXPECT_EQ(app().pillState.peek(), PillState::listening);
}

TEST_F(OverlayFaults, EndlessTranscriptKeepsTheCaptionToTwoLinesInsideThePill) {
    // A white window 700 wide under the top centre, so any dark pixel drawn below the pill stands
    // out.
    probeWindow({PrivateDesktop::kWidth / 2 - 350, 0, 700, 260});
    showOverlay();
    app().pillState = PillState::translating;
    std::string words;
    while (words.size() < 10'000) words += "endless words keep coming ";
    const std::string oneWord(10'000, 'x');
    for (const std::string& text : {words, oneWord, words + oneWord}) {
        app().currentTranslation = text;
        settleAnimations();
        ASSERT_TRUE(subtitles());
        // The whole text is kept in the caption. The texts are all ASCII, so the byte count equals
        // Qt's UTF-16 length.
        EXPECT_EQ(caption().size(), static_cast<qsizetype>(text.size()));
        // Nothing drawn below the pill: the white window shows there.
        const QImage below = desktop->grab({PrivateDesktop::kWidth / 2 - 300, 110, 600, 100});
        int dark = 0;
        for (int y = 0; y < below.height(); ++y)
            for (int x = 0; x < below.width(); ++x) dark += qRed(below.pixel(x, y)) < 128;
        EXPECT_EQ(dark, 0) << text.size() << " characters";
        // However long the text, the caption view stays at most 96 pixels high.
        EXPECT_LE(subtitles()->caption().height(), 96);
    }
    keepShot("endless");
}

TEST_F(OverlayFaults, HotkeyHammeredFiftyTimesLeavesOneSessionAtMostAndNoWindowsBehind) {
    showOverlay();
    x11::X11GlobalHotkeyService hotkeys(queue, desktop->display());
    int presses = 0;
    // The three callbacks read the pill state, start listening and stop listening. presses counts
    // every call of the last two.
    HotkeyManager manager(hotkeys, {[&] { return app().pillState.peek(); },
                                    [&] {
                                        ++presses;
                                        app().startListening();
                                    },
                                    [&] {
                                        ++presses;
                                        app().stopListening();
                                    }});
    ASSERT_TRUE(manager.registerHotkey(ShortcutKey::t, ModifierFlags::option()));
    // Counted before the presses, so any leaked window or X client shows as a difference
    // afterwards.
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    const auto clientsBefore = desktop->clients().size();

    // Typed while the test keeps the queue going, so presses meet sessions starting and stopping.
    ChildProcess typing({"xdotool", "key", "--repeat", "50", "--delay", "15", "alt+t"}, desktop->display());
    // Each poll advances the virtual clock by 0.05 s, so timers run while xdotool types 50 keys 15
    // ms apart.
    EXPECT_TRUE(waitFor([&] {
        queue.advance(seconds(0.05));
        return presses == 50;
    })) << presses << " presses arrived";
    queue.advance(seconds(3));
    pump();

    EXPECT_GE(router->stopCount, 1) << "the presses started and stopped listening";
    // Starts minus stops. For example, 26 starts and 25 stops leave one open session, which is
    // allowed only while the pill is not collapsed.
    const auto open = static_cast<int>(router->starts.size()) - router->stopCount;
    EXPECT_EQ(open, app().pillState.peek() == PillState::collapsed ? 0 : 1)
        << router->starts.size() << " starts, " << router->stopCount << " stops";
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_EQ(desktop->clients().size(), clientsBefore);
    // No pill content may still be animating out once the clock has run three more seconds.
    EXPECT_EQ(pill().leavingContents(), 0u);
}

}  // namespace
}  // namespace ovara::testing
