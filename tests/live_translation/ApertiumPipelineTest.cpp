/*
 * Tests ApertiumPipeline with ordinary Unix programs in place of Apertium tools, so no live
 * services are needed. A pipeline is built from argv lists chained stage to stage. request writes
 * text ending in a NUL and reads until a NUL comes back, under a deadline and an optional stop
 * token. The tests cover request framing, large payloads, replacement after a timeout, giving up
 * on a stop, restarting after a killed stage, and a missing program.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <stop_token>
#include <string>
#include <thread>

#include "linux/apertium/ApertiumPipeline.h"

namespace ovara::apertium {
namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

// A deadline ms milliseconds from now on the monotonic clock, 5000 by default.
Clock::time_point soon(int ms = 5000) { return Clock::now() + std::chrono::milliseconds(ms); }

TEST(ApertiumPipelineThreaded, AnswersEachRequestUpToItsNul) {
    ApertiumPipeline pipeline({{"cat"}, {"cat"}});
    // The NUL ends the request and is not part of the answer; the newline before it is kept.
    EXPECT_EQ(pipeline.request("one\n\0"s, soon()), "one\n");
    EXPECT_EQ(pipeline.request("two\n\0"s, soon()), "two\n");
    EXPECT_EQ(pipeline.processIds().size(), 2u);
}

TEST(ApertiumPipelineThreaded, LongTextsNeitherBlockNorSplit) {
    ApertiumPipeline pipeline(std::vector<Argv>{{"cat"}});
    // 1 << 20 bytes is 1 MiB, so writing and reading must overlap or both ends would block on full
    // pipes.
    std::string text(1 << 20, 'x');  // far beyond the pipe buffers
    EXPECT_EQ(pipeline.request(text + "\0"s, soon()).size(), text.size());
    // After the large answer, the next request must get only its own text.
    EXPECT_EQ(pipeline.request("after\0"s, soon()), "after");
}

TEST(ApertiumPipelineThreaded, SilentPipelineTimesOutAndIsReplaced) {
    // sleep never reads or writes, so the 100 ms deadline must expire. start launches it first so
    // its pid can be recorded.
    ApertiumPipeline pipeline(std::vector<Argv>{{"sleep", "30"}});
    pipeline.start();
    auto pids = pipeline.processIds();
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_THROW(pipeline.request("hello\0"s, soon(100)), std::runtime_error);
    EXPECT_FALSE(pipeline.isRunning());
    // Signal 0 only tests whether the process exists. ESRCH means it is gone and reaped, since a
    // zombie would still answer.
    EXPECT_EQ(::kill(pids[0], 0), -1);  // killed and reaped
    EXPECT_EQ(errno, ESRCH);
}

// Whether the stop comes before the request or while it waits, the request
// gives up (not at its deadline) and its programs are reaped.
TEST(ApertiumPipelineThreaded, StoppedRequestGivesUpAndReapsItsPrograms) {
    ApertiumPipeline pipeline({{"sleep", "600"}, {"sleep", "600"}});
    pipeline.start();
    const auto pids = pipeline.processIds();
    std::stop_source stop;
    // The stop may land before the request starts waiting or during the wait. Either way the
    // give-up message must arrive long before the 60 s deadline.
    std::thread stopper([&stop] { stop.request_stop(); });
    try {
        pipeline.request("hello\0"s, soon(60000), stop.get_token());
        ADD_FAILURE() << "a stalled pipeline answered";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the translation was given up");
    }
    stopper.join();
    EXPECT_FALSE(pipeline.isRunning());
    for (pid_t pid : pids) {
        errno = 0;
        EXPECT_TRUE(::kill(pid, 0) == -1 && errno == ESRCH) << "program " << pid << " was not killed and reaped";
    }
}

TEST(ApertiumPipelineThreaded, DeadPipelineFailsOnceThenStartsAgain) {
    ApertiumPipeline pipeline({{"cat"}, {"cat"}, {"cat"}});
    ASSERT_EQ(pipeline.request("a\0"s, soon()), "a");
    auto pids = pipeline.processIds();
    ::kill(pids[1], SIGKILL);
    EXPECT_THROW(pipeline.request("b\0"s, soon()), std::runtime_error);
    EXPECT_EQ(pipeline.request("c\0"s, soon()), "c");
    EXPECT_NE(pipeline.processIds(), pids);
}

TEST(ApertiumPipelineThreaded, MissingProgramIsAnError) {
    ApertiumPipeline pipeline(std::vector<Argv>{{"ovara-no-such-program"}});
    // The program that cannot be started surfaces as a runtime_error from request.
    EXPECT_THROW(pipeline.request("a\0"s, soon()), std::runtime_error);
}

}  // namespace
}  // namespace ovara::apertium
