// Main thread.
#include <gtest/gtest.h>

#include <QPainter>
#include <vector>

#include "UiTestSupport.h"
#include "ui/common/BlurFade.h"
#include "ui/common/Shapes.h"

namespace ovara::ui {
namespace {

// Collects only the end points of straight segments and skips the points of curves. The result is
// the corners where the curves meet the straight edges.
std::vector<QPointF> lineEnds(const QPainterPath& path) {
    std::vector<QPointF> ends;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (e.type == QPainterPath::LineToElement) ends.emplace_back(e.x, e.y);
    }
    return ends;
}

// Fills the path in white on black. The image is size × scale and the painter is scaled to match,
// so a 4×6 path at scale 10 fills a 40×60 image.
QImage fill(const QPainterPath& path, QSize size, double scale = 1.0) {
    QImage image(size * scale, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.scale(scale, scale);
    p.fillPath(path, Qt::white);
    return image;
}

// A pixel counts as lit above half brightness, so thinly covered edge pixels count as unlit.
bool lit(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)) > 128; }

// Returns the first and last lit columns of row y, or (-1, -1) for an empty row. Dark gaps between
// the two are not detected.
std::pair<int, int> litSpan(const QImage& image, int y) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (!lit(image, x, y)) continue;
        if (first < 0) first = x;
        last = x;
    }
    return {first, last};
}

TEST(NotchShape, ZeroRadiiIsThePlainRectangle) {
    // With both radii zero there are no flares or rounded corners, so every row is lit from 0 to
    // 49.
    const QPainterPath path = NotchShape{0, 0}.path(QSizeF(50, 20));
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 50, 20));
    const QImage image = fill(path, QSize(50, 20));
    for (int y : {0, 10, 19}) EXPECT_EQ(litSpan(image, y), std::make_pair(0, 49)) << y;
}

TEST(NotchShape, CollapsedPillGeometry) {
    const NotchShape shape{6, 14};
    const QPainterPath path = shape.path(QSizeF(204, 32));
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 0));
    // Top edge the full width, right side at 198, bottom edge 184 to 20, left side at 6.
    const std::vector<QPointF> expected{{204, 0}, {198, 18}, {20, 32}, {6, 6}};
    const std::vector<QPointF> ends = lineEnds(path);
    ASSERT_GE(ends.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ends[i], expected[i]) << i;
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 204, 32));

    const QImage image = fill(path, QSize(204, 32));
    test::keepShot(image, "notch-collapsed");
    const auto top = litSpan(image, 0);
    // The top row includes the flares outside the body, so it reaches past both body sides.
    EXPECT_LT(top.first, 6) << "flares widen the top row";
    EXPECT_GT(top.second, 197);
    // Row 12 lies between the flares and the bottom corners, so only the body is lit, columns 6 to
    // 197.
    EXPECT_EQ(litSpan(image, 12), std::make_pair(6, 197)) << "the body's sides";
    const auto bottom = litSpan(image, 31);
    EXPECT_GT(bottom.first, 6) << "rounded bottom corners";
    EXPECT_LT(bottom.second, 197);
    // The straight bottom edge is lit at both of its ends, 20 and 183.
    EXPECT_TRUE(lit(image, 20, 31) && lit(image, 183, 31));
}

TEST(NotchShape, AnimatedRadiiMoveTogether) {
    AnimatedNotchShape shape(NotchShape{6, 14});
    const TimePoint t0{std::chrono::seconds(1)};
    shape.animate(t0, NotchShape{12, 22}, Animation::spring(0.4, 1.0));
    int intermediate = 0;
    for (double s = 0.02; s < 0.4; s += 0.04) {
        const NotchShape now = shape.at(t0 + seconds(s));
        // The top radius goes from 6 to 12 (span 6) and the bottom from 14 to 22 (span 8). Equal
        // fractions mean one progress drives both: a top radius of 9 (0.5) needs a bottom radius
        // of 18.
        const double topFraction = (now.topRadius - 6) / 6, bottomFraction = (now.bottomRadius - 14) / 8;
        EXPECT_NEAR(topFraction, bottomFraction, 1e-9) << s;
        if (topFraction > 0.05 && topFraction < 0.95) ++intermediate;
    }
    // At least three samples strictly between start and end show that the radii move gradually
    // rather than jumping.
    EXPECT_GE(intermediate, 3);
    EXPECT_EQ(shape.at(t0 + seconds(5)), (NotchShape{12, 22}));
    EXPECT_FALSE(shape.isAnimating(t0 + seconds(5)));
}

TEST(ChevronIcon, ScalesItsGridUnevenlyAtFourBySix) {
    const QPainterPath path = chevronPath(QSizeF(4, 6));
    // x is scaled by 4/6 and y by 0.6, so the grid is squeezed unevenly. For example, grid point
    // (5.53, 4.47) lands at about (3.69, 2.68).
    const double u = 4.0 / 6.0, v = 0.6;
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0.75 * u, 0));
    const std::vector<QPointF> ends = lineEnds(path);
    const std::vector<QPointF> expected{{5.53 * u, 4.47 * v}, {1.28 * u, 9.78 * v}, {3.94 * u, 5.0 * v},
                                        {0.22 * u, 1.28 * v}};
    ASSERT_EQ(ends.size(), expected.size()) << "the last curve closes the outline";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(ends[i].x(), expected[i].x(), 1e-9) << i;
        EXPECT_NEAR(ends[i].y(), expected[i].y(), 1e-9) << i;
    }
    // Control points just outside the grid belong to the outline.
    EXPECT_NEAR(path.controlPointRect().left(), -0.07 * u, 1e-9);
    EXPECT_NEAR(path.controlPointRect().bottom(), 10.07 * v, 1e-9);

    // Drawn ten times larger: tip and arms filled, the notch inside the arms empty.
    const QImage image = fill(path, QSize(4, 6), 10.0);
    test::keepShot(image, "chevron");
    EXPECT_TRUE(lit(image, int(5.4 * u * 10), int(5.0 * v * 10))) << "tip";
    EXPECT_TRUE(lit(image, int(2.0 * u * 10), int(2.2 * v * 10))) << "upper arm";
    EXPECT_TRUE(lit(image, int(2.0 * u * 10), int(7.8 * v * 10))) << "lower arm";
    EXPECT_FALSE(lit(image, int(1.0 * u * 10), int(5.0 * v * 10))) << "between the arms";
    // Column 39 near the top lies right of the upper arm, outside the outline.
    EXPECT_FALSE(lit(image, 39, 2)) << "right of the upper arm";
}

TEST(BlurFade, ActiveHidesInactiveLeavesUntouchedBetweenSoftens) {
    test::application();
    QImage square(20, 20, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::white);
    BlurFade effect;
    auto drawAt = [&](double activity) {
        QImage canvas(40, 40, QImage::Format_ARGB32);
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        // The 20×20 square is drawn at (10, 10), covering columns and rows 10 to 29 of the canvas.
        effect.draw(p, square, QPointF(10, 10), activity);
        return canvas;
    };
    const QImage untouched = drawAt(0.0), gone = drawAt(1.0), half = drawAt(0.5);
    test::keepShot(half, "blurfade-half");
    EXPECT_EQ(qRed(untouched.pixel(10, 10)), 255);
    // At activity 0 the square is drawn as it is: column 9, just outside it, stays black.
    EXPECT_EQ(qRed(untouched.pixel(9, 10)), 0) << "no blur at rest";
    for (int y = 0; y < 40; ++y) EXPECT_EQ(test::rowBrightness(gone, y), 0) << "nothing visible when active";
    // At half activity the blur reaches column 7, three pixels past the square's edge.
    EXPECT_GT(qRed(half.pixel(7, 20)), 0) << "blur spills past the edge";
    EXPECT_LT(qRed(half.pixel(20, 20)), 255) << "and the content is faded";
    // The middle is faded yet stays above a quarter of full brightness.
    EXPECT_GT(qRed(half.pixel(20, 20)), 64);
    // A blur radius of 8 grows the 20-pixel square to 20 + 2 × 8 = 36.
    EXPECT_EQ(effect.blurred(square, 8).size(), QSize(36, 36)) << "grown by the radius on each side";
}

}  // namespace
}  // namespace ovara::ui
