/*
 * Tests SpeechRecognizerWrapper, which runs one recognition task at a time, feeds it appended
 * audio and posts its results to the main queue. When a task ends with a final result or with no
 * speech, the wrapper ends it and schedules a new task after kRestartDelay. Audio that arrives in
 * that gap is held for the next task in order, and stop() or a fresh start() drops both the held
 * audio and the pending restart. The virtual main queue drives time and posted work, while the
 * fake recognizer records each task, its request options and the buffers it received.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "fakes/FakeSpeechRecognition.h"
#include "runtime/VirtualMainQueue.h"
#include "speech/SpeechRecognizerWrapper.h"

using namespace ovara;
using namespace ovara::fakes;

namespace {

// 48 kHz mono with the frame length set; the tests read only the buffers' identity and length,
// never their samples.
PcmBufferPtr monoBuffer(std::uint32_t frames = 4096) {
    auto buffer = std::make_shared<PcmBuffer>(AudioFormat::monoFloat(48000), frames);
    buffer->setFrameLength(frames);
    return buffer;
}

// Where each of `buffers` stands in `captured` (-1 when it is not there), so
// that a failure reads as a list of capture positions.
std::vector<int> positions(const std::vector<PcmBufferPtr>& buffers, const std::vector<PcmBufferPtr>& captured) {
    std::vector<int> at;
    for (const auto& b : buffers) {
        auto found = std::find(captured.begin(), captured.end(), b);
        at.push_back(found == captured.end() ? -1 : static_cast<int>(found - captured.begin()));
    }
    return at;
}

// Half-open: range(2, 5) gives {2, 3, 4}.
std::vector<int> range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i < to; ++i) r.push_back(i);
    return r;
}

class SpeechRecognizerWrapperTest : public ::testing::Test {
protected:
    // The en-US recognizer is registered before the wrapper is made; the wrapper sits in a
    // unique_ptr so one test can destroy it mid-session.
    void SetUp() override {
        recognizer = services.addRecognizer("en-US");
        wrapper = std::make_unique<SpeechRecognizerWrapper>(queue, services);
        wrapper->onTranscript.set([this](const std::string& t) { interims.push_back(t); });
        wrapper->onFinalTranscript.set([this](const std::string& t) { finals.push_back(t); });
        wrapper->onError.set([this](const Error& e) { errors.push_back(e); });
    }

    void startEnglish(std::vector<std::string> hints = {"Ovara"}, bool onDevice = true) {
        wrapper->start("en-US", hints, onDevice);
    }
    std::shared_ptr<FakeSpeechTask> task() const { return recognizer->lastTask(); }

    VirtualMainQueue queue;
    FakeSpeechRecognitionServices services;
    std::shared_ptr<FakeSpeechRecognizer> recognizer;
    std::unique_ptr<SpeechRecognizerWrapper> wrapper;
    std::vector<std::string> interims, finals;
    std::vector<Error> errors;
};

TEST_F(SpeechRecognizerWrapperTest, StartAsksForPartialDictationResultsWithTheHints) {
    // Off-device with two hints, then on-device with none, shows that each start builds its
    // request from its own arguments.
    startEnglish({"Ovara", "PocketSphinx"}, false);
    ASSERT_EQ(recognizer->taskCount(), 1u);
    const auto& options = task()->request()->options();
    EXPECT_TRUE(options.shouldReportPartialResults);
    EXPECT_FALSE(options.requiresOnDeviceRecognition);
    EXPECT_TRUE(options.addsPunctuation);
    EXPECT_EQ(options.taskHint, SpeechTaskHint::dictation);
    EXPECT_EQ(options.contextualStrings, (std::vector<std::string>{"Ovara", "PocketSphinx"}));

    startEnglish({}, true);
    EXPECT_TRUE(task()->request()->options().requiresOnDeviceRecognition);
    EXPECT_TRUE(task()->request()->options().contextualStrings.empty());
}

TEST_F(SpeechRecognizerWrapperTest, StartReplacesTheRunningTaskAndItsRequest) {
    startEnglish();
    auto first = task();
    // A second start cancels the first task and ends its request's audio exactly once before a new
    // task replaces it.
    startEnglish();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_EQ(first->request()->endAudioCount(), 1);
    EXPECT_NE(task(), first);
}

TEST_F(SpeechRecognizerWrapperTest, LocaleWithoutUsableRecognizerFailsWithItsText) {
    services.addRecognizer("fr-FR")->available = false;
    // An unknown locale and one whose recognizer is unavailable throw the same error; the failure
    // surfaces only as the exception, never on onError, and later buffers have no request to go
    // to.
    for (const char* locale : {"xx-YY", "fr-FR"}) {
        SCOPED_TRACE(locale);
        try {
            wrapper->start(locale, {}, true);
            FAIL() << "start should fail";
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.error().domain, "SpeechRecognizerError");
            EXPECT_EQ(e.error().code, static_cast<int>(SpeechRecognizerError::recognizerUnavailable));
            EXPECT_EQ(e.error().localizedDescription, "Speech recognizer is not available for this locale.");
        }
        wrapper->appendBuffer(monoBuffer());  // dropped, no request
    }
    queue.runUntilIdle();
    EXPECT_TRUE(errors.empty());
}

TEST_F(SpeechRecognizerWrapperTest, FailedStartDropsTheEarlierTask) {
    startEnglish();
    auto first = task();
    // A failed start still cancels the running task, and later audio never reaches its request.
    EXPECT_THROW(wrapper->start("xx-YY", {}, true), ErrorException);
    EXPECT_TRUE(first->isCancelled());
    wrapper->appendBuffer(monoBuffer());
    EXPECT_EQ(first->request()->appendedCount(), 0);
}

TEST_F(SpeechRecognizerWrapperTest, CallbacksArePostedAndReadWhenTheyRun) {
    startEnglish();
    task()->interim("hello");
    task()->interim("hello there");
    EXPECT_TRUE(interims.empty());
    queue.runUntilIdle();
    EXPECT_EQ(interims, (std::vector<std::string>{"hello", "hello there"}));

    task()->interim("hello there friend");
    // Cleared after the result is posted but before the queue runs, so the third interim is never
    // delivered.
    wrapper->onTranscript.clear();
    queue.runUntilIdle();
    EXPECT_EQ(interims.size(), 2u);
}

// Interim text always goes out whole: the caption and the translation queue
// treat it as the whole utterance so far.
TEST_F(SpeechRecognizerWrapperTest, InterimTextIsAlwaysTheWholeText) {
    struct Case {
        const char* name;
        std::vector<std::string> results;
    };
    const Case cases[] = {
        {"extension", {"Hello", "Hello world", "Hello world again"}},
        {"revision", {"Hello world", "Hello word"}},
        {"equal", {"Hello", "Hello"}},
        {"spaces kept", {"  Hello", "  Hello  world\t"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        interims.clear();
        // Each case starts a fresh session, which replaces the previous task.
        startEnglish();
        for (const auto& r : c.results) task()->interim(r);
        queue.runUntilIdle();
        EXPECT_EQ(interims, c.results);
    }
}

TEST_F(SpeechRecognizerWrapperTest, FinalResultIsDeliveredAndRecognitionRestartsAfterTheGap) {
    startEnglish({"Ovara"}, false);
    auto first = task();
    first->interim("go forward");
    // A final result cancels the task and ends its audio at once, while delivery to
    // onFinalTranscript waits for the queue.
    first->final("go forward ten meters");
    EXPECT_TRUE(first->isCancelled());
    EXPECT_EQ(first->request()->endAudioCount(), 1);

    wrapper->appendBuffer(monoBuffer());  // in the gap: held for the next task
    EXPECT_EQ(first->request()->appendedCount(), 0);

    // One millisecond short of kRestartDelay, the final text has been delivered but no task has
    // started; at exactly the delay, the restart runs with the original hints and on-device
    // setting.
    queue.advance(SpeechRecognizerWrapper::kRestartDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(finals, (std::vector<std::string>{"go forward ten meters"}));
    EXPECT_EQ(recognizer->taskCount(), 1u);

    queue.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(recognizer->taskCount(), 2u);
    auto second = task();
    EXPECT_EQ(second->request()->options().contextualStrings, (std::vector<std::string>{"Ovara"}));
    EXPECT_FALSE(second->request()->options().requiresOnDeviceRecognition);
    wrapper->appendBuffer(monoBuffer());
    // Two buffers: the one held in the gap, then this one.
    EXPECT_EQ(second->request()->appendedCount(), 2);

    second->interim("turn");
    queue.runUntilIdle();
    EXPECT_EQ(interims.back(), "turn");
}

// Two utterances 0.3 s apart, captured in 50 ms buffers; the recognizer ends
// the first 0.35 s after its last word, so the second has begun by then.
TEST_F(SpeechRecognizerWrapperTest, SpeechBetweenTasksReachesTheNextTaskInOrder) {
    constexpr auto cycle = std::chrono::milliseconds(50);
    // Each 2400-frame buffer is 50 ms at 48 kHz. The final result arrives right after buffer 27 is
    // appended, so the first request holds buffers 0 to 27, and buffers 28 to 39 reach the second
    // task in capture order. firstEnds and secondStarts serve only the static_assert.
    constexpr int firstEnds = 20, secondStarts = 26, secondEnds = 40, finalAt = 27;
    std::vector<PcmBufferPtr> captured;
    startEnglish();
    auto first = task();
    for (int i = 0; i < secondEnds; ++i) {
        captured.push_back(monoBuffer(2400));
        wrapper->appendBuffer(captured.back());
        if (i == finalAt) first->final("the first sentence");
        queue.advance(cycle);
    }
    ASSERT_EQ(recognizer->taskCount(), 2u);
    static_assert(firstEnds < secondStarts && secondStarts < finalAt);
    EXPECT_EQ(positions(first->request()->appended(), captured), range(0, finalAt + 1));
    EXPECT_EQ(positions(task()->request()->appended(), captured), range(finalAt + 1, secondEnds));
}

// Held audio belongs to the utterance that follows: a stop or a fresh start
// in the gap drops it.
TEST(SpeechRecognizerWrapperHold, StopOrAFreshStartInTheGapDropsHeldAudio) {
    struct Case {
        const char* name;
        bool startsAfresh;
    };
    for (const Case& c : {Case{"stop", false}, Case{"fresh start", true}}) {
        VirtualMainQueue queue;
        FakeSpeechRecognitionServices services;
        auto recognizer = services.addRecognizer("en-US");
        SpeechRecognizerWrapper wrapper(queue, services);
        wrapper.start("en-US", {}, true);
        recognizer->lastTask()->final("one");
        // The final result has opened the gap, so this buffer is held for the restart.
        wrapper.appendBuffer(monoBuffer());
        if (c.startsAfresh) {
            wrapper.start("en-US", {}, true);
        } else {
            wrapper.stop();
            // Audio appended after stop() is dropped as well.
            wrapper.appendBuffer(monoBuffer());
            wrapper.start("en-US", {}, true);
        }
        queue.advanceSeconds(1);
        const auto tasks = recognizer->tasks();
        // The second task is the one from the explicit start; the scheduled restart adds none, and
        // the second task gets none of the held audio.
        ASSERT_EQ(tasks.size(), 2u) << c.name;
        for (std::size_t i = 1; i < tasks.size(); ++i)
            EXPECT_EQ(tasks[i]->request()->appendedCount(), 0) << c.name << " task " << i;
    }
}

// Ends a task in one of the two ways that schedule a restart: a final result or a no-speech
// failure.
void endWith(const FakeSpeechTask& task, bool finalResult) {
    if (finalResult)
        task.final("one");
    else
        task.fail(speech_error_code::noSpeech);
}

// The restart a final result or a silent task schedules belongs to its
// session: a stop and a start, or a fresh start, before it is due leave the
// user's new session as the only one.
TEST(SpeechRecognizerWrapperRestart, AScheduledRestartRunsOnlyInTheSessionThatScheduledIt) {
    struct Case {
        const char* name;
        bool finalResult;
        bool stopsFirst;
    };
    const Case cases[] = {
        {"final result, stop and start", true, true},
        {"no speech, stop and start", false, true},
        {"final result, fresh start", true, false},
        {"no speech, fresh start", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualMainQueue queue;
        FakeSpeechRecognitionServices services;
        auto recognizer = services.addRecognizer("en-US");
        SpeechRecognizerWrapper wrapper(queue, services);
        wrapper.start("en-US", {}, true);
        endWith(*recognizer->lastTask(), c.finalResult);
        // The user's stop-and-start or fresh start happens halfway through the delay, while the
        // old restart is still due.
        queue.advance(SpeechRecognizerWrapper::kRestartDelay / 2);
        if (c.stopsFirst) wrapper.stop();
        wrapper.start("en-US", {}, true);
        queue.advanceSeconds(1);
        ASSERT_EQ(recognizer->taskCount(), 2u);
        auto session = recognizer->lastTask();
        // The new session is the only extra task, it is still running, and it receives the audio
        // appended next.
        EXPECT_FALSE(session->isCancelled());
        wrapper.appendBuffer(monoBuffer());
        EXPECT_EQ(session->request()->appendedCount(), 1);
    }
}

TEST_F(SpeechRecognizerWrapperTest, AStalledRestartHoldsTheNewestTenSeconds) {
    startEnglish();
    task()->final("one");
    std::vector<PcmBufferPtr> captured;
    // 200 buffers of 4800 frames are 20 s of audio held during one gap; the new task gets only the
    // last 100, the newest 10 s, still in order.
    for (int i = 0; i < 200; ++i) {
        captured.push_back(monoBuffer(4800));  // 0.1 s each
        wrapper->appendBuffer(captured.back());
    }
    queue.advance(SpeechRecognizerWrapper::kRestartDelay);
    ASSERT_EQ(recognizer->taskCount(), 2u);
    EXPECT_EQ(positions(task()->request()->appended(), captured), range(100, 200));
}

// The end-of-speech detector counts audio. While the task hears speech and
// the route holds the capture back (the router drops silent system audio),
// silence stands in for the time that passes; never outside speech, never on
// top of audio that keeps coming, never while the capture itself is late.
TEST_F(SpeechRecognizerWrapperTest, SilenceStandsInForTheClockWhileSpeechIsHeard) {
    constexpr auto cycle = std::chrono::milliseconds(100);
    // Total seconds appended to every task so far, at 48000 frames a second.
    auto heardSeconds = [&] {
        double seconds = 0;
        for (const auto& t : recognizer->tasks())
            for (const auto& b : t->request()->appended()) seconds += b->frameLength() / 48000.0;
        return seconds;
    };
    // Real-time capture: one 0.1 s buffer per 0.1 s of queue time.
    auto capture = [&](int cycles) {
        for (int i = 0; i < cycles; ++i) {
            wrapper->appendBuffer(monoBuffer(4800));
            queue.advance(cycle);
        }
    };
    // Reports buffers that the route withheld instead of appending them; 1.5 s rounds to 15 cycles
    // and 2 s to 20.
    auto heldBack = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) {
            wrapper->noteWithheld(*monoBuffer(4800));
            queue.advance(cycle);
        }
    };
    startEnglish();
    capture(5);
    queue.advanceSeconds(1);  // quiet, no speech yet
    // Before any speech, the 1 s of quiet is not filled in: only the five captured buffers, 0.5 s
    // in all, were heard.
    EXPECT_DOUBLE_EQ(heardSeconds(), 0.5);

    task()->interim("he was");
    const double beforeLate = heardSeconds();
    queue.advanceSeconds(0.5);  // a late capture: nothing comes, nothing is held back
    EXPECT_DOUBLE_EQ(heardSeconds(), beforeLate);
    capture(3);  // what was late is not pushed apart
    EXPECT_NEAR(heardSeconds() - beforeLate, 0.3, 0.01);

    const double beforeHeldBack = heardSeconds();
    heldBack(1.5);  // quiet in speech: the clock is filled in
    EXPECT_NEAR(heardSeconds() - beforeHeldBack, 1.5, 0.2);
    // The filled-in silence produced no new transcript.
    EXPECT_EQ(interims, (std::vector<std::string>{"he was"}));

    const double beforeSpeaking = heardSeconds();
    capture(10);  // audio that comes is not padded
    EXPECT_NEAR(heardSeconds() - beforeSpeaking, 1.0, 0.01);

    task()->final("he was not");
    const double atFinal = heardSeconds();
    heldBack(2);
    EXPECT_EQ(recognizer->taskCount(), 2u);
    // After the final result the task restarts, but the 2 s withheld in the gap add nothing to
    // either task, since the new task has heard no speech.
    EXPECT_DOUBLE_EQ(heardSeconds(), atFinal);
}

TEST_F(SpeechRecognizerWrapperTest, NoSpeechRestartsSilentlyAndOtherErrorsReachOnError) {
    startEnglish();
    // A no-speech failure restarts after kRestartDelay without reaching onError.
    task()->fail(speech_error_code::noSpeech);
    queue.advance(SpeechRecognizerWrapper::kRestartDelay);
    EXPECT_EQ(recognizer->taskCount(), 2u);
    EXPECT_TRUE(errors.empty());

    // A cancelled-request failure neither restarts nor reports, and the current task stays
    // uncancelled.
    task()->fail(speech_error_code::requestCancelled);
    queue.advanceSeconds(1);
    EXPECT_EQ(recognizer->taskCount(), 2u);
    EXPECT_FALSE(task()->isCancelled());
    EXPECT_TRUE(errors.empty());

    // Any other failure is posted: onError sees its code and text only after the queue runs, and
    // no restart follows.
    task()->fail(1101, "audio engine failed");
    EXPECT_TRUE(errors.empty());
    queue.advanceSeconds(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 1101);
    EXPECT_EQ(errors[0].localizedDescription, "audio engine failed");
    EXPECT_EQ(recognizer->taskCount(), 2u);
}

TEST_F(SpeechRecognizerWrapperTest, ResultWithErrorDeliversTheResultThenHandlesTheError) {
    startEnglish();
    // A result and an error arrive in one callback: the partial text is delivered first, then the
    // error.
    task()->deliver(SpeechRecognitionResult{"partial words", false}, Error{"d", 42, "broken"});
    queue.runUntilIdle();
    EXPECT_EQ(interims, (std::vector<std::string>{"partial words"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 42);
}

TEST_F(SpeechRecognizerWrapperTest, StopPreventsEveryRestart) {
    // stop() inside the gap
    startEnglish();
    task()->final("one");
    // stop() in the gap cancels the pending restart, while the final text posted before it still
    // arrives.
    wrapper->stop();
    queue.advanceSeconds(1);
    EXPECT_EQ(recognizer->taskCount(), 1u);
    EXPECT_EQ(finals, (std::vector<std::string>{"one"}));

    // 1110 and a final result after stop(): the final text still arrives
    startEnglish();
    auto running = task();
    wrapper->stop();
    EXPECT_TRUE(running->isCancelled());
    running->fail(speech_error_code::noSpeech);
    running->final("late words");
    queue.advanceSeconds(1);
    // The stopped task's no-speech failure scheduled nothing; the second task is the one from the
    // second start.
    EXPECT_EQ(recognizer->taskCount(), 2u);
    EXPECT_EQ(finals, (std::vector<std::string>{"one", "late words"}));
}

TEST_F(SpeechRecognizerWrapperTest, FailedRestartIsSwallowedUntilTheNextStart) {
    startEnglish();
    task()->final("one");
    // The restart fails because the recognizer is unavailable; that failure is not reported and no
    // task is made.
    recognizer->available = false;
    queue.advanceSeconds(1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(recognizer->taskCount(), 1u);

    recognizer->available = true;
    startEnglish();
    EXPECT_EQ(recognizer->taskCount(), 2u);
}

TEST_F(SpeechRecognizerWrapperTest, ResultsOfAReplacedTaskAreIgnored) {
    startEnglish();
    auto old = task();
    startEnglish();
    // The replaced task's final and no-speech results are ignored: no text, no restart, and the
    // current task keeps running.
    old->final("stale");
    old->fail(speech_error_code::noSpeech);
    queue.advanceSeconds(1);
    EXPECT_TRUE(finals.empty());
    EXPECT_EQ(recognizer->taskCount(), 2u);
    EXPECT_FALSE(task()->isCancelled());
}

TEST_F(SpeechRecognizerWrapperTest, NothingArrivesOnceTheBackEndIsGone) {
    startEnglish();
    auto running = task();
    running->interim("posted before");
    // Destroying the wrapper cancels the task and drops even the interim posted before it; nothing
    // that arrives later reaches the callbacks or starts a task.
    wrapper.reset();
    EXPECT_TRUE(running->isCancelled());
    running->final("after");
    running->fail(7);
    queue.advanceSeconds(1);
    EXPECT_TRUE(interims.empty());
    EXPECT_TRUE(finals.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(recognizer->taskCount(), 1u);
}

TEST(SpeechRecognizerAuthorization, AnswersTrueOnlyWhenAuthorizedOnTheMainQueue) {
    const std::pair<SpeechAuthorizationStatus, bool> cases[] = {
        {SpeechAuthorizationStatus::authorized, true},
        {SpeechAuthorizationStatus::denied, false},
        {SpeechAuthorizationStatus::restricted, false},
        {SpeechAuthorizationStatus::notDetermined, false},
    };
    for (auto [status, expected] : cases) {
        VirtualMainQueue queue;
        FakeSpeechRecognitionServices services;
        services.status = status;
        std::optional<bool> answer;
        SpeechRecognizerWrapper::requestAuthorization(queue, services, [&](bool granted) { answer = granted; });
        // The services answer on another thread; the answer reaches the callback only when the
        // main queue runs, and it is true only for authorized.
        std::thread([&] { services.answerAuthorization(); }).join();
        EXPECT_FALSE(answer.has_value());
        queue.runUntilIdle();
        EXPECT_EQ(answer, expected) << static_cast<int>(status);
    }
}

TEST(SpeechRecognizerWrapperThreaded, AppendRacesStartStopAndResults) {
    VirtualMainQueue queue;
    FakeSpeechRecognitionServices services;
    auto recognizer = services.addRecognizer("en-US");
    SpeechRecognizerWrapper wrapper(queue, services);
    std::atomic<bool> done{false};
    std::vector<std::thread> capture;
    for (int i = 0; i < 2; ++i)
        capture.emplace_back([&] {
            auto buffer = monoBuffer(256);
            while (!done.load()) wrapper.appendBuffer(buffer);
        });
    // A few results for every task, so the main queue is not flooded.
    std::thread platform([&] {
        std::shared_ptr<FakeSpeechTask> seen;
        while (!done.load()) {
            auto t = recognizer->lastTask();
            if (!t || t == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = t;
            for (int i = 0; i < 3; ++i) t->interim("words");
            t->fail(speech_error_code::noSpeech);
        }
    });
    // Each of 300 sessions starts, lets the platform thread post results, ends with a final result
    // every third time, stops and lets 0.2 s pass while both capture threads keep appending.
    for (int i = 0; i < 300; ++i) {
        wrapper.start("en-US", {}, true);
        queue.runUntilIdle();
        if (i % 3 == 0) recognizer->lastTask()->final("done");
        wrapper.stop();
        queue.advanceSeconds(0.2);
    }
    done = true;
    for (auto& t : capture) t.join();
    platform.join();
    queue.runUntilIdle();
    // Exactly one task per start: no restart from a final or no-speech result outlived the stop
    // that followed it.
    EXPECT_EQ(recognizer->taskCount(), 300u);
}

// The platform's thread may still be ending its task for a restart when the
// user stops and starts again; what it ends is its own task and request, never
// the new session's. The ended task's cancel() holds the platform's thread
// while the main thread stops and starts.
TEST(SpeechRecognizerWrapperThreaded, ARestartUnderWayLeavesTheNextSessionAlone) {
    for (bool finalResult : {true, false}) {
        SCOPED_TRACE(finalResult ? "final result" : "no speech");
        VirtualMainQueue queue;
        FakeSpeechRecognitionServices services;
        auto recognizer = services.addRecognizer("en-US");
        SpeechRecognizerWrapper wrapper(queue, services);
        wrapper.start("en-US", {}, true);
        auto ended = recognizer->lastTask();
        std::promise<void> cancelling, replaced;
        std::atomic<bool> held{false};
        // Only the first cancel() blocks: it signals that the platform thread is inside it, then
        // waits until the main thread has stopped and started again; any later cancel returns at
        // once.
        ended->setOnCancel([&, future = replaced.get_future().share()] {
            if (held.exchange(true)) return;
            cancelling.set_value();
            future.wait();
        });
        std::thread platform([&] { endWith(*ended, finalResult); });
        cancelling.get_future().wait();
        wrapper.stop();
        wrapper.start("en-US", {}, true);
        replaced.set_value();
        platform.join();
        ASSERT_EQ(recognizer->taskCount(), 2u);
        auto session = recognizer->lastTask();
        EXPECT_FALSE(session->isCancelled());
        // The old task's ending neither cancelled the new session nor ended its audio.
        EXPECT_EQ(session->request()->endAudioCount(), 0);

        queue.advanceSeconds(1);
        EXPECT_EQ(recognizer->taskCount(), 2u) << "the ended session's restart started a task";
        wrapper.appendBuffer(monoBuffer());
        EXPECT_EQ(session->request()->appendedCount(), 1);
    }
}

}  // namespace
