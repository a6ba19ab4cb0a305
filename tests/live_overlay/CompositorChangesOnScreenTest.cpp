// Main thread. The caption panel over a white window while xcompmgr quits
// and comes back, under the open and the collapsed pill: without it the
// panel's empty corners show what lies below, not black; with it back the
// open pill's shadow shows again. With OVARA_SHOTS_DIR set the screens are
// kept to look at by eye.
#include "live_overlay/LiveOverlayFixture.h"

#include <sstream>
#include <string>
#include <vector>

namespace ovara::testing {
namespace {

class CompositorChangesOnScreen : public LiveOverlayFixture, public ::testing::WithParamInterface<PillState> {
protected:
    // What the screen shows at one point, by its red value.
    int red(QPoint at) const { return qRed(desktop->grab({at, QSize(1, 1)}).pixel(0, 0)); }

    // The points of `offsets` from the top centre where the screen is not
    // white, with their red values; empty when all are.
    std::string notWhite(const std::vector<QPoint>& offsets) const {
        std::ostringstream out;
        for (const QPoint offset : offsets) {
            const QPoint at = QPoint(PrivateDesktop::kWidth / 2, 0) + offset;
            if (const int value = red(at); value <= 200) {
                out << " (" << offset.x() << "," << offset.y() << ")=" << value;
            }
        }
        return out.str();
    }

    std::string shotName(const char* what, int round) const {
        return std::string("compositor-") + (GetParam() == PillState::listening ? "listening-" : "collapsed-") + what +
               "-" + std::to_string(round);
    }
};

// Inside the panel's 620 × 170, beside and below either pill and clear of the
// open one's shadow: the panel's corners, its sides along the top, its
// bottom centre.
const std::vector<QPoint> kAroundThePill{{-300, 5}, {300, 5}, {-300, 160}, {300, 160}, {-260, 20}, {260, 20}, {0, 150}};
// Just below the open pill (70 high), in its shadow.
constexpr QPoint kInTheShadow{0, 80};

TEST_P(CompositorChangesOnScreen, PanelShowsWhatIsBelowItWithoutACompositorAndItsShadowWithOne) {
    probeWindow(kUnderPanel);
    compositing(true);
    if (HasFatalFailure()) return;
    showOverlay();
    if (GetParam() == PillState::listening) {
        app().startListening();
        ASSERT_TRUE(waitFor([&] { return app().pillState.peek() == PillState::listening; }));
        settleAnimations();
    }
    const bool open = GetParam() == PillState::listening;
    const QPoint shadow = QPoint(PrivateDesktop::kWidth / 2, 0) + kInTheShadow;
    const QPoint inPill = kPillCentre;
    ASSERT_TRUE(waitFor([&] { return red(inPill) < 40 && notWhite(kAroundThePill).empty(); }))
        << "composited at first:" << notWhite(kAroundThePill);
    if (open) {
        EXPECT_TRUE(waitFor([&] { return red(shadow) < 235; })) << "no shadow at first: " << red(shadow);
    }

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        compositor.reset();
        ASSERT_TRUE(waitFor([&] { return !desktop->compositorRunning(); })) << "xcompmgr did not quit";
        EXPECT_TRUE(waitFor([&] { return red(inPill) < 40 && notWhite(kAroundThePill).empty(); }))
            << "without the compositor the pill shows " << red(inPill) << ", not white:" << notWhite(kAroundThePill);
        keepShot(shotName("gone", round).c_str());

        compositor = desktop->startCompositor();
        ASSERT_TRUE(waitFor([&] { return desktop->compositorRunning(); })) << "xcompmgr did not start";
        EXPECT_TRUE(waitFor([&] { return red(inPill) < 40 && notWhite(kAroundThePill).empty(); }))
            << "with the compositor back the pill shows " << red(inPill) << ", not white:"
            << notWhite(kAroundThePill);
        if (open) {
            EXPECT_TRUE(waitFor([&] { return red(shadow) < 235; })) << "the shadow is cut off: " << red(shadow);
        }
        keepShot(shotName("back", round).c_str());
    }
    EXPECT_EQ(app().pillState.peek(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Pills, CompositorChangesOnScreen, ::testing::Values(PillState::listening, PillState::collapsed),
                         [](const auto& info) {
                             return std::string(info.param == PillState::listening ? "Listening" : "Collapsed");
                         });

}  // namespace
}  // namespace ovara::testing
