// Main thread (the Qt GUI thread), offscreen, with AppState and frames on the virtual clock.
// The fixture first: its fakes use a name Qt defines as a macro.
#include "app/AppStateFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "PillFixture.h"
#include "ui/settings/LanguageListSection.h"
#include "ui/settings/ProgressSpinner.h"

#include <cmath>

using namespace ovara;
using ovara::ui::LanguageListSection;
using L = SupportedLanguage;
using Row = LanguageListSection::RowState;

namespace {

class SettingsLanguageListTest : public ui::test::PillFixture {
protected:
    SettingsLanguageListTest() {
        list.resize(360, 40);
        list.show();
    }
    LanguageListSection list{app(), frames};
};

TEST_F(SettingsLanguageListTest, HeaderTogglesEveryLanguageButEnglishWithTheChevronTurning) {
    EXPECT_TRUE(list.languages().empty());
    EXPECT_EQ(list.chevronAngle(), 0.0);
    auto& header = list.header();
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(header.width() - 3, 2));  // the padding takes clicks too
    ASSERT_TRUE(list.isExpanded());
    std::vector<L> expected;
    for (L language : language::allCases()) {
        if (language != L::english) expected.push_back(language);
    }
    EXPECT_EQ(list.languages(), expected);
    EXPECT_EQ(expected.size(), 18u);

    advance(0.1);
    EXPECT_GT(list.chevronAngle(), 10.0);
    EXPECT_LT(list.chevronAngle(), 80.0);
    advance(0.1);
    EXPECT_DOUBLE_EQ(list.chevronAngle(), 90.0);
    advance(0.05);
    EXPECT_FALSE(frames.isRunning());  // at rest: no frames

    QTest::mouseClick(&header, Qt::LeftButton);
    advance(LanguageListSection::kTurnSeconds);
    EXPECT_TRUE(list.languages().empty());
    EXPECT_DOUBLE_EQ(list.chevronAngle(), 0.0);
}

// The rows open and close over the chevron's 0.2 s, the card growing and
// shrinking with them, instead of appearing at once.
TEST_F(SettingsLanguageListTest, RowsOpenAndCloseOverAFifthOfASecond) {
    const int closed = list.sizeHint().height();
    QTest::mouseClick(&list.header(), Qt::LeftButton);
    advance(0.3);
    const int open = list.sizeHint().height();
    ASSERT_GT(open, closed + 18 * 30);
    for (const bool opening : {false, true}) {
        SCOPED_TRACE(opening ? "opening" : "closing");
        QTest::mouseClick(&list.header(), Qt::LeftButton);
        advance(0.1);
        EXPECT_GT(list.sizeHint().height(), closed + 50);
        EXPECT_LT(list.sizeHint().height(), open - 50);
        advance(0.11);  // the last frame falls just after 0.2 s
        EXPECT_EQ(list.sizeHint().height(), opening ? open : closed);
        EXPECT_EQ(list.downloadButton(L::spanish)->isVisible(), opening);
    }
}

// A row keeps its height whatever it shows; the ring turns on the frame
// clock while it is shown and asks for no frames once it is gone.
TEST_F(SettingsLanguageListTest, DownloadingRowKeepsItsHeightWithATurningRing) {
    QTest::mouseClick(&list.header(), Qt::LeftButton);
    advance(0.3);
    ui::LanguageRow* french = list.row(L::french);
    ASSERT_NE(french, nullptr);
    std::set<int> heights;
    for (auto downloading : {std::optional<L>{}, std::optional<L>{L::french}}) {
        app().downloadingLanguage = downloading;
        settle();
        heights.insert(french->sizeHint().height());
    }
    app().installedLanguages = {L::french};
    settle();
    heights.insert(french->sizeHint().height());
    EXPECT_EQ(heights.size(), 1u);

    app().installedLanguages = std::set<L>{};
    app().downloadingLanguage = L::french;
    settle();
    ASSERT_TRUE(french->spinner().isVisible());
    const double before = french->spinner().angle();
    advance(0.25);
    EXPECT_NEAR(std::fmod(french->spinner().angle() - before + 360.0, 360.0), 90.0, 1.0);
    EXPECT_TRUE(frames.isRunning());
    app().downloadingLanguage = std::nullopt;
    settle();
    advance(0.1);
    EXPECT_FALSE(frames.isRunning());
}

// The lines between rows take the palette's text colour at 8 %, also after
// a switch between light and dark.
TEST_F(SettingsLanguageListTest, DividersFollowAPaletteChange) {
    QTest::mouseClick(&list.header(), Qt::LeftButton);
    advance(0.3);
    list.resize(360, list.sizeHint().height());
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* line = list.findChild<QWidget*>(QStringLiteral("divider"));
    ASSERT_NE(line, nullptr);
    for (const auto& [name, palette] :
         {std::pair{"light", QApplication::palette()}, std::pair{"dark", ui::test::darkPalette()}}) {
        SCOPED_TRACE(name);
        list.setPalette(palette);
        list.setAutoFillBackground(true);
        const QImage shot = list.grab().toImage();
        const QPoint at = line->mapTo(&list, QPoint(line->width() / 2, 0));
        const int divider = qRed(shot.pixel(at));
        const int card = qRed(shot.pixel(at + QPoint(0, 3)));
        const bool dark = std::string(name) == "dark";
        EXPECT_EQ(divider > card, dark) << divider << " against " << card;
    }
}

TEST_F(SettingsLanguageListTest, RowsFollowInstallAndDownloadStates) {
    struct Case {
        std::set<L> installed;
        std::optional<L> downloading;
        std::set<L> unavailable;
        Row german, french, spanish;
    };
    const Case cases[] = {
        {{}, std::nullopt, {}, Row::download, Row::download, Row::download},
        {{L::german}, L::french, {}, Row::installed, Row::downloading, Row::download},
        {{L::german}, L::german, {}, Row::installed, Row::download, Row::download},  // installed wins
        {{L::german, L::french}, std::nullopt, {}, Row::installed, Row::installed, Row::download},
        {{L::german}, std::nullopt, {L::german, L::spanish}, Row::installed, Row::download, Row::unavailable},
        {{}, L::french, {L::french, L::german}, Row::unavailable, Row::downloading, Row::download},
    };
    for (const Case& c : cases) {
        app().installedLanguages = c.installed;
        app().downloadingLanguage = c.downloading;
        app().unavailableLanguages = c.unavailable;
        settle();
        EXPECT_EQ(list.rowState(L::german), c.german);
        EXPECT_EQ(list.rowState(L::french), c.french);
        EXPECT_EQ(list.rowState(L::spanish), c.spanish);
    }
}

TEST_F(SettingsLanguageListTest, DownloadButtonStartsThatLanguagesDownload) {
    QTest::mouseClick(&list.header(), Qt::LeftButton);
    advance(LanguageListSection::kTurnSeconds);
    list.resize(360, list.sizeHint().height());
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QAbstractButton* download = list.downloadButton(L::spanish);
    ASSERT_NE(download, nullptr);
    QTest::mouseClick(download, Qt::LeftButton);
    EXPECT_EQ(app().downloadingLanguage.peek(), L::spanish);
    // This fixture has no download panel: the download ends at once, not
    // installed, and the row offers its button again.
    settle();
    EXPECT_EQ(list.rowState(L::spanish), Row::download);
}

// A language no pack here can bring: no button to press, a dimmed name, and
// the reason on hover.
TEST_F(SettingsLanguageListTest, UnavailableLanguageOffersNoDownloadAndSaysWhy) {
    app().unavailableLanguages = std::set<L>{L::german};
    QTest::mouseClick(&list.header(), Qt::LeftButton);
    advance(LanguageListSection::kTurnSeconds);
    list.resize(360, list.sizeHint().height());
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    settle();
    ASSERT_EQ(list.rowState(L::german), Row::unavailable);
    QAbstractButton* download = list.downloadButton(L::german);
    ASSERT_NE(download, nullptr);
    EXPECT_FALSE(download->isVisible());
    EXPECT_FALSE(download->isEnabled());
    QTest::mouseClick(download, Qt::LeftButton);
    EXPECT_EQ(app().downloadingLanguage.peek(), std::nullopt);
    const QWidget* row = download->parentWidget();
    EXPECT_TRUE(row->toolTip().contains("German")) << row->toolTip().toStdString();
    EXPECT_TRUE(list.downloadButton(L::french)->isVisible());
    EXPECT_TRUE(list.downloadButton(L::french)->toolTip().isEmpty() && list.downloadButton(L::french)->parentWidget()->toolTip().isEmpty());

    // Once a pack can bring it, the row offers its download again.
    app().unavailableLanguages = std::set<L>{};
    settle();
    EXPECT_TRUE(download->isVisible());
    EXPECT_TRUE(download->isEnabled());
    EXPECT_TRUE(row->toolTip().isEmpty());
}

}  // namespace
