// Main thread, offscreen, on the virtual clock.
#include "PillFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMouseEvent>
#include <algorithm>

#include "ui/overlay/PillContentView.h"
#include "ui/overlay/PillView.h"

namespace ovara::ui::test {
namespace {

// Every pill is sized to this, so its horizontal centre is 310, where the outline must hang.
constexpr QSize kPanel{620, 170};

class PillViewTest : public PillFixture {
protected:
    // Counts calls of the quit callback that makePill hands each PillView.
    int quits = 0;
    std::unique_ptr<PillView> makePill() {
        auto pill = std::make_unique<PillView>(app(), frames, services, [this] { ++quits; });
        pill->resize(kPanel);
        return pill;
    }
    // Sets the state and settles, so the pill has seen it before the clock moves.
    void setState(PillState state) {
        app().pillState.set(state);
        settle();
    }
    // Press then release at a point in the widget's coordinates; button picks left or right.
    static void click(QWidget& widget, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), button, button, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), button, Qt::NoButton, {});
        QApplication::sendEvent(&widget, &press);
        QApplication::sendEvent(&widget, &release);
    }
};

TEST_F(PillViewTest, SettlesOnTheStyleOfEachStateAndHover) {
    struct Case {
        PillState state;
        bool hovered;
        PillStyle expected;
    };
    // Hover changes only the collapsed pill, raising its shadow from none to 0.5 opacity with
    // radius 16 and scaling it to 1.12; the open states look the same either way.
    const Case cases[] = {
        {PillState::collapsed, false, {{204, 32}, 6, 14, 0.0, 0, 4, 1.0}},
        {PillState::collapsed, true, {{204, 32}, 6, 14, 0.5, 16, 4, 1.12}},
        {PillState::listening, false, {{380, 70}, 12, 22, 0.5, 24, 8, 1.0}},
        {PillState::listening, true, {{380, 70}, 12, 22, 0.5, 24, 8, 1.0}},
        {PillState::translating, false, {{500, 96}, 12, 22, 0.5, 24, 8, 1.0}},
        {PillState::translating, true, {{500, 96}, 12, 22, 0.5, 24, 8, 1.0}},
    };
    // One pill goes through every case in turn, so each case also covers the move from the
    // previous case's style.
    auto pill = makePill();
    for (const Case& c : cases) {
        setState(c.state);
        pill->setHovering(c.hovered);
        // 3 s lets every spring come to rest, which isAnimating then confirms.
        advance(3.0);
        const PillStyle s = pill->currentStyle();
        const PillStyle& e = c.expected;
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.state) << " hovered " << c.hovered);
        EXPECT_NEAR(s.size.width, e.size.width, 0.01);
        EXPECT_NEAR(s.size.height, e.size.height, 0.01);
        EXPECT_NEAR(s.topRadius, e.topRadius, 0.01);
        EXPECT_NEAR(s.bottomRadius, e.bottomRadius, 0.01);
        EXPECT_NEAR(s.shadowOpacity, e.shadowOpacity, 0.01);
        EXPECT_NEAR(s.shadowRadius, e.shadowRadius, 0.01);
        EXPECT_NEAR(s.shadowY, e.shadowY, 0.01);
        EXPECT_NEAR(s.scale, e.scale, 0.001);
        EXPECT_FALSE(pill->isAnimating());
        // The outline hangs from the top edge, centred, at the scaled size.
        const QRectF box = pill->outline().boundingRect();
        EXPECT_NEAR(box.top(), 0.0, 0.01);
        EXPECT_NEAR(box.center().x(), kPanel.width() / 2.0, 0.01);
        // Height is size times scale: 32 × 1.12 = 35.84 for the hovered collapsed pill, within
        // 0.5.
        EXPECT_NEAR(box.height(), e.size.height * e.scale, 0.5);
    }
}

TEST_F(PillViewTest, OpensWithTheBouncySpringAndClosesWithoutOvershoot) {
    auto pill = makePill();
    double widest = 0.0;
    setState(PillState::listening);
    // Sixty 1/60 s steps, one second of frames, keeping the widest width seen.
    for (int i = 0; i < 60; ++i) {
        advance(1.0 / 60);
        widest = std::max(widest, pill->currentStyle().size.width);
    }
    // Any width past 380.5 is overshoot beyond the 380 target; 400 bounds how far it may go.
    EXPECT_GT(widest, 380.5) << "the 0.82 damping overshoots";
    EXPECT_LT(widest, 400.0);

    double narrowest = 1e9;
    setState(PillState::collapsed);
    double atQuarter = 0.0;
    for (int i = 0; i < 60; ++i) {
        advance(1.0 / 60);
        // After the fifteenth step, i == 14, the clock is at 15/60 = 0.25 s.
        if (i == 14) atQuarter = pill->currentStyle().size.width;
        narrowest = std::min(narrowest, pill->currentStyle().size.width);
    }
    EXPECT_GE(narrowest, 204.0 - 0.01) << "the critically damped close never undershoots";
    // The bound is a quarter of the way back from 204 towards 380: 204 + 44 = 248.
    EXPECT_LT(atQuarter, 204.0 + 0.25 * (380 - 204)) << "0.28 s response: mostly closed after 0.25 s";
}

TEST_F(PillViewTest, TapStopsAnOpenPillOnlyInsideItsOutline) {
    auto pill = makePill();
    setState(PillState::listening);
    advance(2.0);
    click(*pill, {5, 150});  // in the panel, outside the notch
    EXPECT_EQ(app().pillState.peek(), PillState::listening);
    // Inside the open outline, yet a right button must leave the pill listening.
    click(*pill, {310, 5}, Qt::RightButton);
    EXPECT_EQ(app().pillState.peek(), PillState::listening) << "a right-click is the menu's";
    // A left click at the outline's centre collapses it.
    click(*pill, {310, 30});
    EXPECT_EQ(app().pillState.peek(), PillState::collapsed);

    // The collapsed pill is the controller's: a tap here changes nothing.
    advance(2.0);
    pill->setHovering(true);
    click(*pill, {310, 10});
    settle();
    EXPECT_EQ(app().pillState.peek(), PillState::collapsed);
    // No start recorded: the view never starts listening from the collapsed pill.
    EXPECT_TRUE(router->starts.empty());
}

// A click collapses the pill under the pointer; the panel then stops taking
// the pointer, which X reports as leaving. The collapsed pill keeps its
// hovered look, and the next opening forgets it.
TEST_F(PillViewTest, PillCollapsedByAClickUnderThePointerLooksHovered) {
    auto pill = makePill();
    pill->show();
    setState(PillState::listening);
    advance(2.0);
    const QPointF on(310, 30);
    QMouseEvent move(QEvent::MouseMove, on, pill->mapToGlobal(on), Qt::NoButton, Qt::NoButton, {});
    // A move over the open pill marks it hovered, as a real pointer would.
    QApplication::sendEvent(pill.get(), &move);
    ASSERT_TRUE(pill->isHovering());
    click(*pill, on);
    settle();
    // The leave the panel gets once it stops taking the pointer.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pill.get(), &leave);
    advance(2.0);
    EXPECT_EQ(app().pillState.peek(), PillState::collapsed);
    EXPECT_TRUE(pill->isHovering());
    // These match the hovered collapsed style from the style cases: scale 1.12, shadow radius 16.
    EXPECT_NEAR(pill->currentStyle().scale, 1.12, 1e-3);
    EXPECT_NEAR(pill->currentStyle().shadowRadius, 16.0, 1e-2);

    setState(PillState::listening);
    EXPECT_FALSE(pill->isHovering()) << "the open pill learns the pointer again from its moves";
    // A leave while open tells the pill the pointer is away, so collapsing now settles on the
    // plain style.
    QApplication::sendEvent(pill.get(), &leave);
    setState(PillState::collapsed);
    advance(2.0);
    EXPECT_NEAR(pill->currentStyle().scale, 1.0, 1e-3) << "collapsed with the pointer elsewhere";
}

// At rest the pill is drawn from one kept image; a repaint of a small part
// (a child's) gives the pixels a whole repaint gives there.
TEST_F(PillViewTest, PartialRepaintsMatchTheWholePill) {
    auto pill = makePill();
    pill->show();
    const QRect part(100, 10, 120, 70);  // across the left edges of both pills
    for (const PillState state : {PillState::listening, PillState::collapsed}) {
        setState(state);
        pill->setHovering(true);
        advance(2.0);
        // Both images start from the same grey, so any difference comes from what the pill draws.
        QImage whole(kPanel, QImage::Format_ARGB32);
        whole.fill(QColor(200, 200, 200));
        pill->render(&whole, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        QImage partial(part.size(), QImage::Format_ARGB32);
        partial.fill(QColor(200, 200, 200));
        // Renders only part, its top-left placed at the image origin, so it must equal that
        // rectangle cut from the whole render.
        pill->render(&partial, QPoint(), QRegion(part), QWidget::DrawWindowBackground);
        EXPECT_EQ(partial, whole.copy(part)) << static_cast<int>(state);
        // Corners of part: (219, 10) on the panel lies inside both pills, black; (100, 79) lies
        // below the 70 px open pill and left of the collapsed one.
        EXPECT_EQ(partial.pixel(part.width() - 1, 0), qRgb(0, 0, 0)) << "inside the pill";
        EXPECT_NE(partial.pixel(0, part.height() - 1), qRgb(0, 0, 0)) << "outside it";
    }
}

TEST_F(PillViewTest, ContextMenuOffersSettingsThenQuit) {
    auto pill = makePill();
    auto menu = pill->makeContextMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Settings"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Quit"));

    actions[0]->trigger();  // no settings action installed: nothing happens
    int opened = 0;
    app().openSettingsAction.set([&] { ++opened; });
    actions[0]->trigger();
    EXPECT_EQ(opened, 1);
    // Choosing Settings must not call the quit callback.
    EXPECT_EQ(quits, 0);
    actions[1]->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(PillViewTest, ContentSwapsWithFadeOutThenDelayedBlurIn) {
    auto pill = makePill();
    setState(PillState::listening);
    advance(1.0);
    ASSERT_NE(qobject_cast<ListeningPillView*>(pill->content()), nullptr);
    // At rest no earlier content is still fading out.
    EXPECT_EQ(pill->leavingContents(), 0u);

    setState(PillState::translating);
    ASSERT_NE(qobject_cast<SubtitlePillView*>(pill->content()), nullptr);
    // The subtitle view is current at once while the listening view is kept for its fade.
    EXPECT_EQ(pill->leavingContents(), 1u);
    advance(0.09);
    // contentArrival of 1.0 means the new content has not begun to come in; 0.14 s in, the old one
    // is gone and arrival has started.
    EXPECT_DOUBLE_EQ(pill->contentArrival(), 1.0) << "insertion waits 0.1 s";
    advance(0.05);
    EXPECT_EQ(pill->leavingContents(), 0u) << "removal is over after 0.12 s";
    EXPECT_LT(pill->contentArrival(), 1.0);
    advance(0.32);
    // By 0.46 s arrival has reached 0 and the effect is removed, so the content draws without it.
    EXPECT_NEAR(pill->contentArrival(), 0.0, 1e-3);
    EXPECT_EQ(pill->content()->graphicsEffect(), nullptr) << "at rest the content draws directly";
}

TEST_F(PillViewTest, ContentDrawsInsideThePill) {
    // A long translation so the caption puts many white pixels on screen.
    app().currentTranslation.set("Hola a todos, esta es una prueba de los subtítulos en vivo");
    auto pill = makePill();
    pill->show();
    for (PillState state : {PillState::listening, PillState::translating}) {
        setState(state);
        advance(2.0);
        QImage image(kPanel, QImage::Format_ARGB32);
        // The fill's red of 90 is under 160, so the background never counts as bright.
        image.fill(QColor(90, 110, 140));
        pill->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const PillSize size = pillSize(state);
        // The pill's column span, centred in the panel: 120 to 500 for the 380-wide listening
        // pill.
        const int left = static_cast<int>((kPanel.width() - size.width) / 2), right = left + static_cast<int>(size.width);
        int brightOutside = 0, brightInside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) < 160 || qGreen(p) < 160 || qBlue(p) < 160) continue;  // not the white content
                (x >= left && x < right && y < size.height ? brightInside : brightOutside)++;
            }
        }
        EXPECT_GT(brightInside, 20) << static_cast<int>(state);
        // No content pixel may land outside the pill's rectangle.
        EXPECT_EQ(brightOutside, 0) << static_cast<int>(state);
    }
}

// The blurred shadow is kept between frames; a pill that changed shape draws
// the same pixels as one that was always that shape.
TEST_F(PillViewTest, KeptShadowFollowsTheShape) {
    auto drawn = [](PillView& pill) {
        QImage image(kPanel, QImage::Format_ARGB32);
        image.fill(QColor(200, 200, 200));
        pill.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    };
    auto changed = makePill();
    changed->show();
    setState(PillState::listening);
    advance(3.0);
    // Drawn once at the listening shape, so a shadow is kept from before the change.
    drawn(*changed);
    setState(PillState::translating);
    advance(3.0);
    // Made while already translating, so this pill has only ever had that shape.
    auto fresh = makePill();
    fresh->show();
    advance(3.0);
    // The two renders must be pixel for pixel the same.
    EXPECT_EQ(drawn(*changed), drawn(*fresh));
}

TEST_F(PillViewTest, SessionsAreObtainedOnlyOnceThePillIsOnScreen) {
    auto pill = makePill();
    app().updateTranslationConfig();
    settle();
    // Nothing is obtained while the pill is not on screen, even after the config update.
    EXPECT_TRUE(services.sessions.empty());
    pill->show();
    settle();
    EXPECT_TRUE(pill->handOver().configuration().has_value());
    EXPECT_EQ(services.sessions.size(), 1u);
    // The provider's session is the very one the services handed out.
    EXPECT_EQ(app().translationProvider.session(), services.sessions.at(0));
}

// Renders each state under $OVARA_SHOTS_DIR to look at by eye.
TEST_F(PillViewTest, Shots) {
    if (!std::getenv("OVARA_SHOTS_DIR")) GTEST_SKIP() << "set OVARA_SHOTS_DIR to keep pictures";
    app().languagePair.set(LanguagePair{SupportedLanguage::english, SupportedLanguage::spanish});
    auto pill = makePill();
    pill->show();
    auto shoot = [&](const char* name) {
        advance(2.0);
        QImage image(kPanel, QImage::Format_ARGB32);
        image.fill(QColor(90, 110, 140));
        pill->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // One PNG per state, named after it, in the directory the variable names.
        image.save(QString::fromUtf8(std::getenv("OVARA_SHOTS_DIR")) + "/" + name + ".png");
    };
    shoot("collapsed");
    pill->setHovering(true);
    shoot("collapsed-hovered");
    pill->setHovering(false);
    app().audioAmplitude.set(0.3);
    setState(PillState::listening);
    shoot("listening");
    app().preparingSpeechModel.set(SupportedLanguage::german);
    settle();
    shoot("listening-preparing");
    app().currentTranslation.set("Hola a todos, esta es una prueba de los subtítulos en vivo que aparecen arriba");
    setState(PillState::translating);
    shoot("translating");
}

}  // namespace
}  // namespace ovara::ui::test
