/*
 * Drives LanguageDownloadWindow with fake downloads, a fake surface and a virtual main queue whose
 * clock moves only when a test advances it. show() opens the panel for an English-to-target
 * configuration and counts that request's callbacks. finish() answers one recorded download by
 * index and then drains the queue, where the window's reaction runs.
 */
#include <gtest/gtest.h>

#include "app/LanguageDownloadWindow.h"
#include "fakes/FakeLanguageDownloads.h"
#include "runtime/VirtualMainQueue.h"

namespace ovara::testing {
namespace {

// The panel on the virtual clock, counting each request's callbacks.
class DownloadPanel : public ::testing::Test {
protected:
    struct Calls {
        int completed = 0;
        int dismissed = 0;
    };

    // Each Calls sits in its own heap block owned by calls, so the returned reference and the
    // pointer the lambdas capture stay valid as later shows grow the vector.
    Calls& show(const char* target = "fr") {
        calls.push_back(std::make_unique<Calls>());
        Calls* c = calls.back().get();
        panel.show({"en", target, std::nullopt}, [c] { ++c->completed; }, [c] { ++c->dismissed; });
        return *c;
    }
    void finish(bool success, std::size_t index) {
        success ? downloads.succeed(index) : downloads.fail(index);
        queue.runUntilIdle();
    }

    // These are declared before panel, so all three are constructed by the time panel's
    // initializer receives them.
    VirtualMainQueue queue;
    fakes::FakeLanguagePackDownloads downloads;
    fakes::FakeLanguageDownloadSurface surface;
    LanguageDownloadWindow panel{queue, downloads, surface};
    std::vector<std::unique_ptr<Calls>> calls;
};

// The window names the language it brings: the target, or the source of a
// pair into English.
TEST_F(DownloadPanel, NamesTheLanguageItDownloads) {
    struct Case {
        TranslationSessionConfiguration configuration;
        std::string named;
    };
    // it-to-en names Italian, the source; de-to-ja names Japanese, the target; the unknown code xx
    // gives an empty name.
    const std::vector<Case> cases = {
        {{"en", "fr", std::nullopt}, "French"},
        {{"en", "pt-BR", std::nullopt}, "Portuguese"},
        {{"it", "en", std::nullopt}, "Italian"},
        {{"de", "ja", std::nullopt}, "Japanese"},
        {{"en", "xx", std::nullopt}, ""},
    };
    for (const auto& c : cases) {
        panel.show(c.configuration, [] {}, [] {});
        EXPECT_EQ(surface.languageName, c.named) << c.configuration.source << ">" << c.configuration.target;
    }
}

TEST_F(DownloadPanel, FadesFiveSecondsAfterTheLatestShowWhileTheDownloadGoesOn) {
    show();
    ASSERT_EQ(downloads.requests.size(), 1u);
    EXPECT_EQ(downloads.requests[0].configuration, (TranslationSessionConfiguration{"en", "fr", std::nullopt}));
    EXPECT_TRUE(surface.visible);
    EXPECT_FALSE(surface.done);
    queue.advanceSeconds(3.0);
    show("de");  // moves the fade
    // Shows at 0 s and 3 s put the fade at 3 + 5 = 8 s. The clock is at 7.9 s here, and the next
    // 0.1 s reaches the fade.
    queue.advanceSeconds(4.9);
    EXPECT_EQ(surface.fadeCount, 0);
    queue.advanceSeconds(0.1);
    EXPECT_EQ(surface.fadeCount, 1);
    EXPECT_DOUBLE_EQ(surface.opacity, 0.01);
    EXPECT_TRUE(surface.visible) << "faded, not hidden";
    show();
    EXPECT_DOUBLE_EQ(surface.opacity, 1.0) << "a new show restores full opacity";
}

TEST_F(DownloadPanel, SuccessShowsTheCheckAndHidesASecondLater) {
    Calls& request = show();
    finish(true, 0);
    EXPECT_TRUE(surface.done);
    EXPECT_EQ(request.completed, 1);
    // The hide comes 1 s after success: the panel is visible at 0.9 s and hidden at 1.0 s, and a
    // close in between adds no callback.
    queue.advanceSeconds(0.9);
    EXPECT_TRUE(surface.visible);
    surface.close();  // within that second: nothing more
    queue.advanceSeconds(0.1);
    EXPECT_FALSE(surface.visible);
    EXPECT_EQ(request.completed, 1);
    EXPECT_EQ(request.dismissed, 0);
    show();
    EXPECT_EQ(request.dismissed, 0) << "a succeeded request is never dismissed";
}

TEST_F(DownloadPanel, FailureHidesAtOnceAndDismissesOnce) {
    Calls& request = show();
    // 2 s is under the fade time, so the hide must come from the failure.
    queue.advanceSeconds(2.0);
    finish(false, 0);
    EXPECT_FALSE(surface.visible);
    EXPECT_EQ(request.dismissed, 1);
    EXPECT_EQ(request.completed, 0);
}

// Closing only hides: the download goes on, a later failure dismisses no
// second time and a later success still completes the request.
TEST_F(DownloadPanel, ClosingWhileDownloadingDismissesOnceAndKeepsDownloading) {
    for (bool laterSuccess : {false, true}) {
        SCOPED_TRACE(laterSuccess ? "then success" : "then failure");
        Calls& request = show();
        // The fixture lives across both passes, so the second pass's request is index 1.
        const std::size_t index = downloads.requests.size() - 1;
        surface.close();
        EXPECT_FALSE(surface.visible);
        EXPECT_EQ(request.dismissed, 1);
        // Closing leaves the download's stop token unrequested.
        EXPECT_FALSE(downloads.requests[index].stop.stop_requested());
        finish(laterSuccess, index);
        EXPECT_EQ(request.dismissed, 1);
        EXPECT_EQ(request.completed, laterSuccess ? 1 : 0);
    }
}

TEST_F(DownloadPanel, AShowReplacingARunningRequestDismissesItAndStopsItsDownload) {
    Calls& first = show("fr");
    Calls& second = show("fr");
    EXPECT_EQ(first.dismissed, 1);
    ASSERT_EQ(downloads.requests.size(), 2u) << "an equal configuration gets its own download";
    EXPECT_TRUE(downloads.requests[0].stop.stop_requested());
    finish(true, 0);  // the replaced download's late answer
    // The stopped download's success reaches neither request and does not show the check.
    EXPECT_EQ(first.completed, 0);
    EXPECT_EQ(second.completed, 0);
    EXPECT_FALSE(surface.done);
    finish(true, 1);
    EXPECT_EQ(second.completed, 1);
    EXPECT_EQ(first.dismissed, 1);
}

}  // namespace
}  // namespace ovara::testing
