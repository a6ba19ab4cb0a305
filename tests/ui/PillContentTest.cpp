// Main thread, offscreen, on the virtual clock.
#include "PillFixture.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <QMouseEvent>

#include "ui/overlay/CaptionTextView.h"
#include "ui/overlay/GlobeView.h"
#include "ui/overlay/LevelBars.h"
#include "ui/overlay/PillContentView.h"
#include "ui/overlay/RotatingStatusText.h"
#include "ui/overlay/ShimmerText.h"

namespace ovara::ui::test {
namespace {

using Lang = SupportedLanguage;

// Adds to PillFixture only a helper that clicks the middle of a widget; each test builds its own
// header or pill view on the fixture's app state and frames.
class PillContentTest : public PillFixture {
protected:
    void click(QWidget& widget) {
        // The centre in the widget's own coordinates, e.g. (170, 15) for a 340×30 widget; press
        // and release go straight to the widget, so no window or event loop is involved, and the
        // release carries no held buttons as a real one does.
        const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(&widget, &press);
        QApplication::sendEvent(&widget, &release);
    }
};

TEST_F(PillContentTest, HeaderNamesThePairOrOnlyTheSourceWhileTranscribing) {
    struct Case {
        bool transcript;
        const char* source;
        const char* target;
    };
    // The pair is set before each header is made, so the first labels come from construction;
    // flipping the flag afterwards checks the update path separately.
    for (const Case c : {Case{false, "EN", "ES"}, Case{true, "EN", ""}}) {
        app().languagePair.set(LanguagePair{Lang::english, Lang::spanish});
        app().showTranscription.set(c.transcript);
        PillHeader header(app(), frames);
        EXPECT_EQ(header.languageButton().sourceText().toStdString(), c.source);
        EXPECT_EQ(header.languageButton().targetText().toStdString(), c.target);
        // A later change of the flag reaches the button.
        app().showTranscription.set(!c.transcript);
        settle();
        // showsTarget must equal the case's original flag, which is the opposite of the new one:
        // the first case starts out translating, flips to transcribing and so expects false.
        EXPECT_EQ(header.languageButton().showsTarget(), c.transcript);
    }
}

TEST_F(PillContentTest, LanguageButtonOpensSettingsOnlyOnceTheActionIsSet) {
    PillHeader header(app(), frames);
    // Sized so its layout gives the language button a real area to click.
    header.resize(340, 30);
    click(header.languageButton());  // no action yet: nothing happens, nothing breaks
    int opened = 0;
    // The action is installed after the header exists, so the button must read it at click time;
    // one click must call it exactly once.
    app().openSettingsAction.set([&] { ++opened; });
    click(header.languageButton());
    EXPECT_EQ(opened, 1);
}

TEST_F(PillContentTest, LanguageButtonBrightensOverAFifteenthOfASecond) {
    PillHeader header(app(), frames);
    LanguageButton& button = header.languageButton();
    button.setHovering(true);
    // At 0.05 s, about three quarters of a fifteenth of a second, the amount must be partway,
    // above 0.2 and below 0.95, so neither a jump nor no motion passes.
    advance(0.05);
    EXPECT_GT(button.hoverAmount(), 0.2);
    EXPECT_LT(button.hoverAmount(), 0.95);
    // 0.16 s in all is well past a fifteenth, so the value must sit exactly at 1.0, not merely
    // near it.
    advance(0.11);
    EXPECT_DOUBLE_EQ(button.hoverAmount(), 1.0);
    button.setHovering(false);
    // Falling back takes the same form: 0.16 s after hover ends it is exactly 0.0.
    advance(0.16);
    EXPECT_DOUBLE_EQ(button.hoverAmount(), 0.0);
}

TEST_F(PillContentTest, LevelBarsFollowTheInputLevel) {
    PillHeader header(app(), frames);
    app().audioAmplitude.set(0.4);
    settle();
    EXPECT_DOUBLE_EQ(header.levelBars().model().amplitude(), 0.4);
}

// Until the level first changes the bars stand at their minimum, whatever
// level the header was made with.
TEST_F(PillContentTest, LevelBarsDoNotAnimateOnFirstAppearance) {
    // Silence, a faint level, a middle one and full, to show the first height does not depend on
    // the level present at construction.
    for (const double level : {0.0, 0.05, 0.4, 1.0}) {
        app().audioAmplitude.set(level);
        PillHeader header(app(), frames);
        header.show();
        // Time passes so any animation begun at construction would already have moved the bars.
        advance(0.05);
        const LevelBarsView& bars = header.levelBars();
        for (int i = 0; i < LevelBarsModel::kBarCount; ++i)
            EXPECT_EQ(bars.model().barHeight(i, frames.now()), LevelBarsModel::kMinBarHeight) << level;
        // No frames running means the view started no animation on its own.
        EXPECT_FALSE(frames.isRunning()) << level;
        // 0.5 differs from every level in the list, so this set is always a change.
        app().audioAmplitude.set(0.5);
        settle();
        advance(0.3);
        EXPECT_GT(bars.model().barHeight(0, frames.now()), 9.0) << "the first change moves them";
    }
}

// The globe and the status phrase sit in the middle of the pill as a pair,
// for the short phrases as for the long ones and the "Preparing" line.
TEST_F(PillContentTest, GlobeAndStatusAreCentredForEveryPhrase) {
    // 380 wide, so the centre the phrases must sit on is 190.
    ListeningPillView view(app(), frames);
    view.resize(380, 70);
    view.show();
    // The middle of what is drawn in the status row, from globe to last letter.
    auto centre = [&] {
        // Lays the row out now, so the geometry read below belongs to the phrase currently shown.
        view.layout()->activate();
        const QRect globe = view.globe().geometry(), status = view.statusText().geometry();
        EXPECT_EQ(globe.right() + 1 + 6, status.left()) << "six apart";
        const QImage image = render(view);
        // Start outside the image so any lit pixel narrows the span; only rows covered by globe or
        // status are scanned, and a pixel counts as drawn once its red reaches 40.
        int left = image.width(), right = -1;
        for (int y = std::min(globe.top(), status.top()); y <= std::max(globe.bottom(), status.bottom()); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qRed(image.pixel(x, y)) < 40) continue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        // Walk right from the globe's right edge until the status band turns bright; the first lit
        // column must come within the 6 px gap plus 2, so the phrase is not padded away from the
        // globe.
        int text = globe.right() + 1;
        while (text < image.width() && brightness(image.copy(0, status.top(), image.width(), status.height()), text, text + 1) < 40)
            ++text;
        EXPECT_LE(text - (globe.right() + 1), 6 + 2) << "the phrase starts next to the globe";
        // The middle of the lit span: lit columns 100 through 279 give (100 + 279 + 1) / 2 =
        // 190.0.
        return (left + right + 1) / 2.0;
    };
    auto& status = *qobject_cast<RotatingStatusText*>(&view.statusText());
    advance(1.6);
    // The index check stops the loop at once if a 5 s step skipped or missed a phrase.
    for (int phrase = 0; phrase < 9; ++phrase) {
        ASSERT_EQ(status.currentIndex(), phrase);
        EXPECT_NEAR(centre(), 190.0, 1.5) << status.currentPhrase().toStdString();
        advance(5.0);  // the next phrase, 1.6 s after it came: its width has settled
    }
    // A speech model being prepared replaces the phrases with the preparing line, which must
    // centre the same way.
    app().preparingSpeechModel.set(Lang::german);
    settle();
    EXPECT_NEAR(centre(), 190.0, 1.5) << "preparing";
}

TEST_F(PillContentTest, StatusLineNamesTheLanguageBeingPreparedSpeechFirst) {
    struct Case {
        std::optional<Lang> speech;
        std::optional<Lang> translation;
        std::optional<Lang> shown;
    };
    // Speech wins when both are set; with neither set no language is named.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {Lang::german, std::nullopt, Lang::german},
        {std::nullopt, Lang::french, Lang::french},
        {Lang::german, Lang::french, Lang::german},
    };
    for (const Case& c : cases) {
        ListeningPillView view(app(), frames);
        EXPECT_NE(qobject_cast<RotatingStatusText*>(&view.statusText()), nullptr);
        app().preparingSpeechModel.set(c.speech);
        app().preparingTranslationLanguage.set(c.translation);
        settle();
        EXPECT_EQ(view.statusLanguage(), c.shown);
        // The status widget is a ShimmerText exactly when a language is named.
        EXPECT_EQ(qobject_cast<ShimmerText*>(&view.statusText()) != nullptr, c.shown.has_value());
        // Both are cleared before the next case, so each case starts from the phrases and also
        // checks the swap back.
        app().preparingSpeechModel.set(std::nullopt);
        app().preparingTranslationLanguage.set(std::nullopt);
        settle();
        EXPECT_NE(qobject_cast<RotatingStatusText*>(&view.statusText()), nullptr) << "back to the phrases";
    }
}

TEST_F(PillContentTest, CaptionHidesOnlyAfterTheTextStayedEmptyForAFifthOfASecond) {
    app().currentTranslation.set("hola");
    SubtitlePillView view(app(), frames);
    view.resize(460, 70);
    view.show();
    EXPECT_TRUE(view.captionVisible()) << "a text on arrival shows at once";

    // Empty for 0.15 s, under the 0.2 s hold, then text again: the pending hide must be dropped,
    // since 0.45 s after going empty the caption still shows.
    app().currentTranslation.set("");
    settle();
    advance(0.15);
    app().currentTranslation.set("hola amigos");
    settle();
    advance(0.3);
    EXPECT_TRUE(view.captionVisible()) << "empty for less than 0.2 s";

    app().currentTranslation.set("");
    settle();
    // Shown at 0.19 s and hidden at 0.21 s, so the hold ends between them.
    advance(0.19);
    EXPECT_TRUE(view.captionVisible());
    advance(0.02);
    EXPECT_FALSE(view.captionVisible());

    app().currentTranslation.set("otra");
    settle();
    EXPECT_TRUE(view.captionVisible()) << "the first text brings it back at once";
    // It shows the newest text, not the one from before it hid.
    EXPECT_EQ(view.caption().text(), QStringLiteral("otra"));
}

TEST_F(PillContentTest, CaptionArrivingEmptyStaysHiddenUntilText) {
    SubtitlePillView view(app(), frames);
    view.show();
    // A whole second passes, so no delayed show could still be pending.
    advance(1.0);
    EXPECT_FALSE(view.captionVisible());
    app().currentTranslation.set("hola");
    settle();
    EXPECT_TRUE(view.captionVisible());
}

TEST_F(PillContentTest, CaptionShowsTheTranscriptWithItsOwnFinalFlagWhileTranscribing) {
    // Transcript and translation carry opposite final flags so the caption's flag reveals which
    // source it took.
    app().currentTranscript.set("hello there");
    app().currentTranscriptIsFinal.set(true);
    app().currentTranslation.set("hola");
    app().currentTranslationIsFinal.set(false);
    app().showTranscription.set(true);
    SubtitlePillView view(app(), frames);
    view.show();
    EXPECT_EQ(view.caption().text(), QStringLiteral("hello there"));
    EXPECT_TRUE(view.caption().isFinal());
    // Turning transcription off switches both the text and the final flag to the translation's.
    app().showTranscription.set(false);
    settle();
    EXPECT_EQ(view.caption().text(), QStringLiteral("hola"));
    EXPECT_FALSE(view.caption().isFinal());
}

TEST_F(PillContentTest, PendingHideOutlivingItsViewTouchesNothing) {
    auto view = std::make_unique<SubtitlePillView>(app(), frames);
    view->show();
    view.reset();
    advance(0.5);  // the hide posted by show fires after the view is gone
    // Passes by reaching here without a crash; there is nothing else to check.
    SUCCEED();
}

}  // namespace
}  // namespace ovara::ui::test
