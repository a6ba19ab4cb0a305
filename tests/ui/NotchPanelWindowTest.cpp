// Main thread, offscreen, on the virtual clock: the caption panel's window as
// a compositor starts and quits under it.
#include "PillFixture.h"

#include <gtest/gtest.h>

#include <QRegion>
#include <memory>

#include "fakes/FakeDesktopWindows.h"
#include "ui/overlay/NotchPanelWindow.h"
#include "ui/overlay/PillView.h"

namespace ovara::ui {
namespace {

class NotchPanelWindowTest : public test::PillFixture {
protected:
    std::unique_ptr<NotchPanelWindow> makeWindow() {
        auto pill = std::make_unique<PillView>(app(), frames, services, [] {});
        // release hands the pill to the window, which owns it from then on.
        return std::make_unique<NotchPanelWindow>(pill.release(), desktop);  // the window owns the pill
    }
    // The pill's own outline, as the mask is when no compositor runs.
    static QRegion pillShape(const NotchPanelWindow& window) {
        // The pill's outline becomes a fill polygon, then integer points, then a region that can
        // be compared with the window's mask.
        return QRegion(window.pill().outline().toFillPolygon().toPolygon());
    }

    // Windows built on this fake see each assignment of its compositor flag at once, as the checks
    // right after each assignment show.
    fakes::FakeDesktopWindows desktop;
};

TEST_F(NotchPanelWindowTest, StartingOrQuittingCompositorReappliesMaskVisibilityAndOpacity) {
    struct Case {
        const char* name;
        bool compositorBefore;
        double alpha;
        // After the flip:
        bool onScreen;
        double opacity;
    };
    // With a compositor, alpha becomes the window opacity and the window stays on screen. Without
    // one, alpha 0 takes the window off screen and the opacity stays 1.
    const Case cases[] = {
        {"compositor quits, alpha 1", true, 1.0, true, 1.0},
        {"compositor quits, alpha 0", true, 0.0, false, 1.0},
        {"compositor starts, alpha 1", false, 1.0, true, 1.0},
        {"compositor starts, alpha 0", false, 0.0, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.compositor = c.compositorBefore;
        auto window = makeWindow();
        window->show();
        window->setIgnoresMouse(false);  // the open pill
        window->setAlpha(c.alpha);
        // On screen unless there is no compositor and alpha is 0.
        ASSERT_EQ(window->isVisible(), c.compositorBefore || c.alpha > 0.0);

        desktop.compositor = !c.compositorBefore;
        EXPECT_EQ(window->isVisible(), c.onScreen);
        EXPECT_DOUBLE_EQ(window->windowOpacity(), c.opacity);
        if (desktop.compositor.peek()) {
            EXPECT_TRUE(window->mask().isEmpty()) << "the shadow around the pill shows";
        } else {
            EXPECT_EQ(window->mask(), pillShape(*window)) << "nothing transparent shows black";
        }
        // Letting clicks through depends on alpha alone, not on the compositor.
        EXPECT_EQ(window->letsInputThrough(), c.alpha < kInvisibleAlpha) << "invisible, it lets clicks through";

        // And back as it was.
        desktop.compositor = c.compositorBefore;
        EXPECT_EQ(window->isVisible(), c.compositorBefore || c.alpha > 0.0);
        EXPECT_DOUBLE_EQ(window->windowOpacity(), c.compositorBefore ? c.alpha : 1.0);
        // The mask is empty exactly when a compositor runs.
        EXPECT_EQ(window->mask().isEmpty(), c.compositorBefore);
    }
}

TEST_F(NotchPanelWindowTest, PanelNotShownYetStaysHiddenWhateverTheCompositorAndAlpha) {
    auto window = makeWindow();
    for (bool compositor : {true, false}) {
        desktop.compositor = compositor;
        // Neither alpha nor the compositor shows a window that was never shown.
        for (double alpha : {0.0, 1.0}) window->setAlpha(alpha);
        EXPECT_FALSE(window->isVisible()) << (compositor ? "compositor" : "no compositor");
    }

    // Shown while invisible without a compositor: on screen once either changes.
    window->setAlpha(0.0);
    window->show();
    EXPECT_FALSE(window->isVisible());
    desktop.compositor = true;
    EXPECT_TRUE(window->isVisible());
    // With a compositor, a window at alpha 0 is on screen at opacity 0.
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 0.0);
    desktop.compositor = false;
    window->setAlpha(1.0);
    EXPECT_TRUE(window->isVisible());

    window->hide();
    desktop.compositor = true;
    // A hide from the owner holds even when the compositor changes.
    EXPECT_FALSE(window->isVisible()) << "hidden by its owner";
}

}  // namespace
}  // namespace ovara::ui
