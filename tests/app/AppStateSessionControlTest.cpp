/*
 * Tests starting and stopping listening sessions on AppState: what the route receives at start,
 * the half-second gap after a stop, permission requests, and errors and audio levels arriving from
 * other threads. It also covers the restart after a source change with its single retry, and
 * sessionSettling, which reports whether a start, restart or retry is still to come. The fixture's
 * startAndSettle starts a session and drains the main queue, and errorWith builds errors that
 * differ only in their text.
 */
#include <functional>
#include <thread>

#include "app/AppStateFixture.h"

namespace ovara::testing {
namespace {

using namespace std::chrono_literals;

class SessionControl : public AppStateFixture {
protected:
    // Starts a session and lets its start task run to the route start.
    void startAndSettle() {
        app().startListening();
        settle();
    }
    // The domain and code stay fixed, so any difference between cases comes from the text alone.
    Error errorWith(std::string text) { return Error{"SFSpeechRecognizerErrorDomain", 1, std::move(text)}; }
};

TEST_F(SessionControl, StartRunsTheRouteWithTheSessionsSettingsAndReportsOnce) {
    startAndSettle();
    ASSERT_EQ(router->starts.size(), 1u);
    const auto& call = router->starts[0];
    // The route gets the default source, the default pair's source locale, and on-device
    // recognition because server recognition is off.
    EXPECT_EQ(call.source, AudioSource::both);
    EXPECT_EQ(call.locale, "en-US");
    EXPECT_TRUE(call.onDevice);
    // The contextual strings are compared in full and in this order.
    EXPECT_EQ(call.contextualStrings,
              (std::vector<std::string>{"Ovara", "Zoom", "Google", "WhatsApp", "YouTube", "Slack", "FaceTime",
                                        "Safari", "iPhone", "MacBook"}));
    EXPECT_TRUE(app().isListening.peek());
    EXPECT_EQ(app().pillState.peek(), PillState::listening);
    EXPECT_TRUE(router->onTranscript && router->onFinalTranscript && router->onError && router->onAmplitude);

    // A successful start sends one analytics event with the source and both language codes.
    ASSERT_EQ(session.analytics.events.size(), 1u);
    EXPECT_EQ(session.analytics.events[0].name, "listening.started");
    EXPECT_EQ(session.analytics.events[0].parameters,
              (AnalyticsParameters{{"source", "Both"}, {"from", "en"}, {"to", "pt-BR"}}));

    // The start is over: after a stop the next one goes through.
    app().stopListening();
    // Waiting the full half second after the stop lets the next start run at once.
    queue.advanceSeconds(0.5);
    startAndSettle();
    EXPECT_EQ(router->starts.size(), 2u);
}

TEST_F(SessionControl, ServerRecognitionAndSourceAreReadWhenTheRouteStarts) {
    // Settings changed before settle still reach the route, because they are read when the start
    // task runs rather than when it is queued.
    app().startListening();  // the start task has not run yet
    app().useServerRecognition = true;
    app().audioSource = AudioSource::system;
    settle();
    ASSERT_EQ(router->starts.size(), 1u);
    EXPECT_FALSE(router->starts[0].onDevice);
    EXPECT_EQ(router->starts[0].source, AudioSource::system);
}

TEST_F(SessionControl, ASecondPressWhileStartingIsIgnored) {
    app().startListening();
    // A press before the first start task has run is dropped, and a press while listening starts
    // nothing.
    app().startListening();
    settle();
    EXPECT_EQ(router->starts.size(), 1u);
    app().startListening();  // listening now
    settle();
    EXPECT_EQ(router->starts.size(), 1u);
}

TEST_F(SessionControl, StartWaitsForHalfASecondAfterTheLastStopInWholeMilliseconds) {
    struct Case {
        Duration sinceStop;
        Duration expectedWait;
    };
    // The wait is 500 ms minus the time since the stop, cut to whole milliseconds. For example,
    // 200 ms since the stop gives 300 ms, and 499.5 ms gives 0.5 ms, which truncates to 0.
    // Likewise 100.7 ms gives 399.3 ms, which becomes 399, and anything past 500 ms gives no wait.
    const Case cases[] = {
        {200ms, 300ms},
        {std::chrono::microseconds(499'500), 0ms},  // 0.5 ms left truncates to no wait
        {std::chrono::microseconds(100'700), 399ms},
        {600ms, 0ms},
    };
    for (const auto& c : cases) {
        state.reset();
        makeState();
        app().stopListening();
        queue.advance(c.sinceStop);
        app().startListening();
        settle();
        if (c.expectedWait > 0ms) {
            EXPECT_TRUE(router->starts.empty());
            // Checks one millisecond before the expected wait, then steps the last millisecond and
            // expects the start.
            queue.advance(c.expectedWait - 1ms);
            EXPECT_TRUE(router->starts.empty()) << "started early";
            queue.advance(1ms);
        }
        EXPECT_EQ(router->starts.size(), 1u) << toSeconds(c.sinceStop);
    }
}

TEST_F(SessionControl, StartGivesTranslationAFreshChance) {
    auto translation = giveSession();
    auto fail = [&](const std::string& text) {
        app().translateSegment(text, true);
        settle();
        translation->fail();
        settle();
    };
    // Seven failures before the start, then one after it, still leave translation available; seven
    // more, eight since the start, switch it off.
    for (int i = 0; i < 7; ++i) fail("Failing " + std::to_string(i) + ".");
    startAndSettle();
    fail("After the start.");
    EXPECT_TRUE(app().translationAvailable.peek()) << "one failure since the start";
    for (int i = 0; i < 7; ++i) fail("Failing again " + std::to_string(i) + ".");
    EXPECT_FALSE(app().translationAvailable.peek());
    app().stopListening();
    queue.advanceSeconds(0.5);
    startAndSettle();
    EXPECT_TRUE(app().translationAvailable.peek()) << "switched on again";
}

TEST_F(SessionControl, FirstStartOfARunDoesNotWait) {
    startAndSettle();
    EXPECT_EQ(router->starts.size(), 1u);
}

TEST_F(SessionControl, FailedRouteStartCollapsesWithTheErrorAndAllowsAnImmediateRetry) {
    makeState();
    // The route fails to start, so the session collapses with the failure's text and sends no
    // analytics event.
    router->startFailure = Error{"MicrophoneCaptureError", 0, "No audio input device is available."};
    startAndSettle();
    EXPECT_FALSE(app().isListening.peek());
    EXPECT_EQ(app().pillState.peek(), PillState::collapsed);
    EXPECT_EQ(app().errorMessage.peek(), "No audio input device is available.");
    EXPECT_TRUE(session.analytics.events.empty());

    router->startFailure.reset();
    startAndSettle();
    EXPECT_TRUE(app().isListening.peek()) << "a failure does not start the half-second gap";
}

TEST_F(SessionControl, PermissionAnswers) {
    struct Case {
        const char* name;
        bool microphone;
        PermissionStatus speech;
        std::optional<std::string> message;
        bool starts;
    };
    const Case cases[] = {
        {"microphone refused", false, PermissionStatus::authorized, "Microphone access denied.", false},
        {"speech refused", true, PermissionStatus::denied, "Speech recognition access denied.", false},
        {"speech restricted", true, PermissionStatus::restricted, "Speech recognition access denied.", false},
        {"both granted", true, PermissionStatus::authorized, std::nullopt, true},
    };
    for (const auto& c : cases) {
        state.reset();
        // Both permissions start undetermined and answers are held, so the test decides when each
        // request returns.
        session.permissions.microphone = PermissionStatus::notDetermined;
        session.permissions.speech = PermissionStatus::notDetermined;
        session.permissions.answerAtOnce = false;
        makeState();
        router->starts.clear();
        const int asked = session.permissions.microphoneRequests;
        app().startListening();
        app().startListening();  // not starting yet: asks again
        EXPECT_EQ(session.permissions.microphoneRequests - asked, 2) << c.name;
        session.permissions.answerMicrophone(c.microphone);
        settle();
        // Speech is asked only after the microphone is granted; restricted gets the same message
        // as denied.
        if (c.microphone) session.permissions.answerSpeech(c.speech);
        settle();
        EXPECT_EQ(app().errorMessage.peek(), c.message) << c.name;
        EXPECT_EQ(router->starts.size(), c.starts ? 1u : 0u) << c.name;
    }
}

TEST_F(SessionControl, ErrorAfterTheStartStopsTheSessionOnTheMainQueue) {
    startAndSettle();
    // The error arrives on another thread, and its effect is posted to the main queue, showing
    // only after settle.
    std::thread recognizerThread([&] { router->onError(errorWith("Recognition failed")); });
    recognizerThread.join();
    EXPECT_TRUE(app().isListening.peek()) << "nothing happens before the main queue runs";
    settle();
    EXPECT_FALSE(app().isListening.peek());
    EXPECT_EQ(app().pillState.peek(), PillState::collapsed);
    EXPECT_EQ(app().errorMessage.peek(), "Recognition failed");
}

TEST_F(SessionControl, MissingSpeechModelTextsFallBackToEnglish) {
    struct Case {
        const char* text;
        bool fallsBack;
    };
    // Texts about an unsupported locale or a missing asset, in any letter case, fall back to
    // English; a plain unsupported language or a recognition failure only shows the text.
    const Case cases[] = {
        {"Unsupported locale fr-FR", true},
        {"xx UnSupportedLocaleError yy", true},
        {"unsupported localeX", true},
        {"No GeneralASR asset for fr", true},
        {"no asset for language French", true},
        {"unsupported language", false},
        {"Recognition failed", false},
    };
    for (const auto& c : cases) {
        state.reset();
        // Each case begins with a French source read from preferences.
        preferences.setString("languageFrom", "fr");
        makeState();
        // Cleared so that the callback called below is the one this session's start installed.
        router->onError = nullptr;
        startAndSettle();
        router->onError(errorWith(c.text));
        settle();
        const bool fellBack = app().languagePair.peek().from == SupportedLanguage::english;
        EXPECT_EQ(fellBack, c.fallsBack) << c.text;
        if (c.fallsBack) {
            EXPECT_EQ(app().errorMessage.peek(), "Couldn't download the speech model for French. Falling back to English.");
            // French is also dropped from the speech-supported set.
            EXPECT_FALSE(app().speechSupportedLanguages.peek().contains(SupportedLanguage::french));
        } else {
            EXPECT_EQ(app().errorMessage.peek(), c.text);
        }
    }
}

TEST_F(SessionControl, LevelsFromCaptureThreadsReachTheAmplitudeThroughTheMainQueue) {
    startAndSettle();
    std::thread captureThread([&] {
        router->onAmplitude(0.25f);
        router->onAmplitude(0.5f);
    });
    captureThread.join();
    // Both levels were posted from the capture thread, so nothing changes until the main queue
    // runs, and then the last one, 0.5, wins.
    EXPECT_EQ(app().audioAmplitude.peek(), 0.0);
    settle();
    EXPECT_EQ(app().audioAmplitude.peek(), 0.5);
}

TEST_F(SessionControl, RepeatedLevelsWakeTheMainQueueOnlyWhenTheyChange) {
    startAndSettle();
    const std::size_t idle = queue.pendingCount();
    // A hundred identical silent buffers add only one pending task.
    for (int buffer = 0; buffer < 100; ++buffer) router->onAmplitude(0.0f);  // silence
    EXPECT_EQ(queue.pendingCount(), idle + 1);
    settle();
    const std::size_t settled = queue.pendingCount();
    router->onAmplitude(0.0f);
    EXPECT_EQ(queue.pendingCount(), settled) << "the same level again posts nothing";
    EXPECT_EQ(app().audioAmplitude.peek(), 0.0);
    router->onAmplitude(0.3f);
    // Each of these differs from the level before, so each posts. Both tasks read the newest
    // level, which leaves the amplitude at 0.0.
    router->onAmplitude(0.0f);  // two posts; both carry the newest level
    settle();
    EXPECT_EQ(app().audioAmplitude.peek(), 0.0);
    router->onAmplitude(0.4f);
    settle();
    // Compared with the float 0.4, since the level arrives as a float and is widened to double.
    EXPECT_DOUBLE_EQ(app().audioAmplitude.peek(), 0.4f);
}

TEST_F(SessionControl, SourceChangeWhileListeningRestartsOneSecondLaterAndRetriesOnce) {
    startAndSettle();
    app().audioSource = AudioSource::mic;
    app().onAudioSourceChanged();
    EXPECT_FALSE(app().isListening.peek());
    EXPECT_EQ(router->stopCount, 1);

    // The restart fails; one retry follows a second later, and no more.
    router->startFailure = Error{"MicrophoneCaptureError", 0, "No audio input device is available."};
    // At 999 ms nothing has restarted; the restart lands at exactly 1 s.
    queue.advance(999ms);
    EXPECT_EQ(router->starts.size(), 1u);
    queue.advance(1ms);
    EXPECT_EQ(router->starts.size(), 2u);
    EXPECT_EQ(router->starts.back().source, AudioSource::mic);
    queue.advance(1s);
    EXPECT_EQ(router->starts.size(), 3u);
    queue.advance(10s);
    EXPECT_EQ(router->starts.size(), 3u);
}

TEST_F(SessionControl, SourceChangeRestartIsCancelledByAStopAndSkippedAfterAManualStart) {
    startAndSettle();
    // Even without a new source, a change while listening stops and schedules a restart.
    app().onAudioSourceChanged();
    app().stopListening();
    queue.advance(5s);
    EXPECT_EQ(router->starts.size(), 1u) << "the stop cancelled the pending restart";

    startAndSettle();
    app().onAudioSourceChanged();
    // 600 ms in, past the half-second gap, a manual start runs; the restart due at 1 s then starts
    // nothing.
    queue.advance(600ms);
    startAndSettle();  // manual start in between
    ASSERT_EQ(router->starts.size(), 3u);
    queue.advance(5s);
    EXPECT_EQ(router->starts.size(), 3u);
    EXPECT_TRUE(app().isListening.peek());
}

// The restart after a source change runs at 1.0 s and its retry is due at
// 2.0 s; what happens at 1.3 s decides whether the retry may start anything.
TEST_F(SessionControl, TheSourceChangeRetryStartsOnlyAfterAFailedRestartAndNeverUndoesAStop) {
    const Error noDevice{"MicrophoneCaptureError", 0, "No audio input device is available."};
    auto stop = [&] { app().stopListening(); };
    auto userStart = [&] {
        app().startListening();
        queue.advance(600ms);  // past the half-second gap after the stop
    };
    struct Case {
        const char* name;
        bool restartFails;
        std::function<void()> meanwhile;
        bool settlingAfter;  // right after `meanwhile`
        std::size_t starts;  // route starts in all, the first session's included
        bool listening;
    };
    // Each row gives whether the restart fails and what happens at 1.3 s, then whether settling is
    // reported right after, the total route starts, and whether the session ends up listening. In
    // the first row the retry starts a third session; in every other row it starts nothing.
    const Case cases[] = {
        {"the restart failed and nothing else happened", true, [&] { router->startFailure.reset(); }, true, 3, true},
        // The hotkey, a click on the open pill, `ovara --toggle` and another
        // application coming to the front all end in this stop.
        {"a stop", false, stop, false, 2, false},
        {"an error of the restarted session", false,
         [&] {
             router->onError(errorWith("Recognition failed"));
             // Runs the error's posted work before settling is checked.
             queue.runUntilIdle();
         },
         false, 2, false},
        {"a stop and a start by the user", false,
         [&] {
             stop();
             userStart();
         },
         false, 3, true},
        {"a stop and a start by the user that failed", false,
         [&] {
             stop();
             router->startFailure = noDevice;
             userStart();
             router->startFailure.reset();
         },
         false, 3, false},
        {"the restart failed, then the user started and stopped", true,
         [&] {
             router->startFailure.reset();
             app().startListening();
             queue.runUntilIdle();
             stop();
         },
         false, 3, false},
    };
    for (const auto& c : cases) {
        state.reset();
        makeState();
        startAndSettle();
        app().audioSource = AudioSource::mic;
        app().onAudioSourceChanged();
        if (c.restartFails) router->startFailure = noDevice;
        // The restart runs at 1 s as the second route start, and it is listening only if it
        // succeeded.
        queue.advance(1s);
        ASSERT_EQ(router->starts.size(), 2u) << c.name;
        ASSERT_EQ(app().isListening.peek(), !c.restartFails) << c.name;
        // 1.3 s lies between the restart and the retry due at 2.0 s.
        queue.advance(300ms);
        c.meanwhile();
        EXPECT_EQ(app().sessionSettling(), c.settlingAfter) << c.name;
        // Ten seconds lets any retry and delayed start run out before the final counts.
        queue.advance(10s);
        EXPECT_EQ(router->starts.size(), c.starts) << c.name;
        EXPECT_EQ(app().isListening.peek(), c.listening) << c.name;
        EXPECT_FALSE(app().sessionSettling()) << c.name;
    }
}

// What the one-instance socket's requests wait for.
TEST_F(SessionControl, TheSessionSettlesOnceNoStartRestartOrRetryIsToCome) {
    EXPECT_FALSE(app().sessionSettling());
    app().startListening();
    EXPECT_TRUE(app().sessionSettling()) << "a start under way";
    settle();
    EXPECT_FALSE(app().sessionSettling());

    app().audioSource = AudioSource::mic;
    app().onAudioSourceChanged();
    EXPECT_TRUE(app().sessionSettling()) << "the restart is still to come";
    queue.advance(1s);
    EXPECT_TRUE(app().isListening.peek());
    // After a successful restart the retry is still scheduled, so settling stays true until 2 s.
    EXPECT_TRUE(app().sessionSettling()) << "its retry is still to come";
    queue.advance(1s);
    EXPECT_FALSE(app().sessionSettling());

    app().onAudioSourceChanged();
    app().stopListening();
    EXPECT_FALSE(app().sessionSettling()) << "the stop cancelled the restart";
}

TEST_F(SessionControl, ARestartThatFindsASessionStartedMeanwhileSettlesItObservably) {
    startAndSettle();
    app().onAudioSourceChanged();
    queue.advance(600ms);
    startAndSettle();  // the hotkey, in between
    EXPECT_TRUE(app().sessionSettling());
    bool noticed = false;
    // Tracks sessionSettling, so the restart's run must register as a change even though it starts
    // nothing.
    const auto watch = withObservationTracking([&] { (void)app().sessionSettling(); }, [&] { noticed = true; });
    // 400 ms more reaches the restart's 1 s mark.
    queue.advance(400ms);
    EXPECT_TRUE(noticed) << "the restart ran, starting nothing";
    EXPECT_FALSE(app().sessionSettling());
}

TEST_F(SessionControl, SourceChangeWhileIdleDoesNothing) {
    makeState();
    // When idle, a source change schedules nothing: no stop and no start follow.
    app().onAudioSourceChanged();
    queue.advance(5s);
    EXPECT_TRUE(router->starts.empty());
    EXPECT_EQ(router->stopCount, 0);
}

}  // namespace
}  // namespace ovara::testing
