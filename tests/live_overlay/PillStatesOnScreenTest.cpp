// Main thread. The pill in each of its looks on a real screen, over a white
// window, with and without a compositor: the size the screen shows, and
// something drawn inside it. With OVARA_SHOTS_DIR set the screens are kept
// to look at by eye.
#include "live_overlay/LiveOverlayFixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace ovara::testing {
namespace {

class PillStatesOnScreen : public LiveOverlayFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        LiveOverlayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        compositing(GetParam());
    }

    // Dark pixels in a row, outwards from the centre line: the pill's width there.
    static int pillWidth(const QImage& screen, int y) {
        const int mid = screen.width() / 2;
        int left = mid, right = mid;
        while (left > 0 && qRed(screen.pixel(left - 1, y)) < 40) --left;
        while (right < screen.width() - 1 && qRed(screen.pixel(right + 1, y)) < 40) ++right;
        return right - left + 1;
    }
    // The largest change between neighbours down a column: a shadow fades
    // out without an edge.
    static int largestStep(const QImage& screen, int x, int fromY, int toY) {
        int step = 0;
        for (int y = fromY; y < toY; ++y) step = std::max(step, std::abs(qRed(screen.pixel(x, y + 1)) - qRed(screen.pixel(x, y))));
        return step;
    }
    // Pixels brighter than the pill's black in a rectangle of it: text, bars, the globe.
    static int drawnPixels(const QImage& screen, QRect area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qRed(screen.pixel(x, y)) > 90) ++count;
        return count;
    }
};

struct Look {
    const char* name;
    std::function<void(AppState&, ui::PillView&)> enter;
    int width;      // on screen, along the top edge
    QRect content;  // relative to the top centre, where something is drawn
};

TEST_P(PillStatesOnScreen, EachLookHasItsSizeAndItsContent) {
    probeWindow({PrivateDesktop::kWidth / 2 - 350, 0, 700, 260});
    showOverlay();
    const Look looks[] = {
        {"collapsed", [](AppState&, ui::PillView&) {}, 204, {}},
        {"hovered", [](AppState&, ui::PillView& pill) { pill.setHovering(true); }, 228, {}},
        {"listening",
         [](AppState& state, ui::PillView& pill) {
             pill.setHovering(false);
             state.startListening();
             state.audioAmplitude = 0.8;
         },
         380, {-170, 30, 340, 30}},
        {"preparing",
         [](AppState& state, ui::PillView&) { state.preparingTranslationLanguage = SupportedLanguage::spanish; }, 380,
         {-170, 30, 340, 30}},
        {"translating",
         [](AppState& state, ui::PillView&) {
             state.preparingTranslationLanguage = std::nullopt;
             state.pillState = PillState::translating;
             state.currentTranslation =
                 "The quick brown fox jumps over the lazy dog while the caption keeps growing into a second line";
         },
         500, {-230, 55, 460, 36}},
    };
    for (const Look& look : looks) {
        look.enter(app(), pill());
        settleAnimations();
        // A compositor shows the change a moment later.
        const QRect content = look.content.translated(PrivateDesktop::kWidth / 2, 0);
        QImage screen;
        EXPECT_TRUE(waitFor([&] {
            screen = desktop->grab();
            return std::abs(pillWidth(screen, 0) - look.width) <= 10 &&
                   (content.isEmpty() || drawnPixels(screen, content) > 40);
        })) << look.name << ": " << pillWidth(screen, 0) << " wide, " << drawnPixels(screen, content) << " drawn";
        keepShot((std::string(look.name) + (GetParam() ? "-composited" : "-plain")).c_str());
        if (GetParam() && !content.isEmpty()) {
            const int bottom = look.name == std::string("translating") ? 96 : 70;
            EXPECT_LE(largestStep(screen, PrivateDesktop::kWidth / 2, bottom + 20, 240), 3) << look.name << "'s shadow";
        }
    }
    // Two lines of caption: something drawn in each half of the caption box.
    const QImage screen = desktop->grab();
    EXPECT_GT(drawnPixels(screen, {PrivateDesktop::kWidth / 2 - 230, 50, 460, 20}), 40) << "first line";
    EXPECT_GT(drawnPixels(screen, {PrivateDesktop::kWidth / 2 - 230, 72, 460, 20}), 40) << "second line";
}

INSTANTIATE_TEST_SUITE_P(Compositors, PillStatesOnScreen, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "WithXcompmgr" : "WithoutCompositor"); });

}  // namespace
}  // namespace ovara::testing
