// Main thread, on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Observable.h"
#include "runtime/RenderBinding.h"
#include "runtime/VirtualMainQueue.h"

using namespace ovara;

namespace {

// A caption view: shows one of two fields, as chosen by a third.
struct Caption {
    Caption(VirtualMainQueue& queue, Observable<std::string>& text, Observable<std::string>& other,
            Observable<bool>& showOther)
        : binding(queue, [&, this] { shown.push_back(showOther.get() ? other.get() : text.get()); }) {}
    std::vector<std::string> shown;
    RenderBinding binding;
};

struct RenderBindingTest : ::testing::Test {
    VirtualMainQueue queue;
    Observable<std::string> text{"a"};
    Observable<std::string> other{"x"};
    Observable<bool> showOther{false};
};

}  // namespace

TEST_F(RenderBindingTest, ManyWritesPostOneRenderOfTheLatestValues) {
    Caption caption(queue, text, other, showOther);
    EXPECT_EQ(caption.shown, std::vector<std::string>{"a"});
    for (int i = 0; i < 10; ++i) text = "t" + std::to_string(i);
    EXPECT_EQ(queue.pendingCount(), 1u);
    EXPECT_EQ(caption.shown.size(), 1u);  // nothing renders inside a write
    queue.runUntilIdle();
    EXPECT_EQ(caption.shown, (std::vector<std::string>{"a", "t9"}));
    text = "again";  // re-armed by that render
    queue.runUntilIdle();
    EXPECT_EQ(caption.shown.back(), "again");
    EXPECT_EQ(caption.shown.size(), 3u);
}

TEST_F(RenderBindingTest, EachRenderFollowsWhatItReadThisTime) {
    Caption caption(queue, text, other, showOther);
    other = "unread";
    EXPECT_EQ(queue.pendingCount(), 0u);
    showOther = true;
    queue.runUntilIdle();
    EXPECT_EQ(caption.shown.back(), "unread");
    text = "no longer shown";
    EXPECT_EQ(queue.pendingCount(), 0u);
    other = "shown";
    queue.runUntilIdle();
    EXPECT_EQ(caption.shown, (std::vector<std::string>{"a", "unread", "shown"}));
}

TEST_F(RenderBindingTest, ARenderThatWritesWhatItReadsDoesNotLoop) {
    Observable<int> count{0};
    int renders = 0;
    RenderBinding binding(queue, [&] {
        ++renders;
        count.set(count.get() + 1);
    });
    queue.runUntilIdle();
    EXPECT_EQ(renders, 1);
    count = 10;
    queue.runUntilIdle();
    EXPECT_EQ(renders, 2);
}

TEST_F(RenderBindingTest, NothingRunsOnceTheBindingIsGone) {
    // Destroyed idle, then destroyed with a re-render already posted; the
    // caption lives on the heap so a late render would be a use after free.
    for (bool posted : {false, true}) {
        SCOPED_TRACE(posted ? "re-render posted" : "idle");
        auto caption = std::make_unique<Caption>(queue, text, other, showOther);
        if (posted) text = "posted";
        EXPECT_EQ(caption->binding.isPending(), posted);
        caption.reset();
        text = "after";
        EXPECT_EQ(queue.pendingCount(), posted ? 1u : 0u);  // the stale one only
        queue.runUntilIdle();
    }
}

TEST_F(RenderBindingTest, DeferredFormRequestsOnePaintAndPaintsRearm) {
    int requests = 0;
    std::vector<std::string> painted;
    RenderBinding binding(RenderBinding::Deferred{}, queue, [&] { ++requests; });
    auto paint = [&] { binding.track([&] { painted.push_back(text.get()); }); };
    paint();
    text = "b";
    text = "c";
    queue.runUntilIdle();
    EXPECT_EQ(requests, 1);
    text = "d";  // before the requested paint: the scope has fired already
    queue.runUntilIdle();
    EXPECT_EQ(requests, 1);
    paint();
    EXPECT_EQ(painted.back(), "d");

    // A paint that comes first (an expose) makes a posted request moot.
    text = "e";
    EXPECT_TRUE(binding.isPending());
    paint();
    queue.runUntilIdle();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(binding.isPending());
}
