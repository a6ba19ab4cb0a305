// Main thread (the Qt GUI thread), offscreen, with AppState and frames on the virtual clock.
// The fixture first: its fakes use a name Qt defines as a macro.
#include "app/AppStateFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "PillFixture.h"
#include "ui/settings/LanguageListSection.h"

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

TEST_F(SettingsLanguageListTest, RowsFollowInstallAndDownloadStates) {
    struct Case {
        std::set<L> installed;
        std::optional<L> downloading;
        Row german, french, spanish;
    };
    const Case cases[] = {
        {{}, std::nullopt, Row::download, Row::download, Row::download},
        {{L::german}, L::french, Row::installed, Row::downloading, Row::download},
        {{L::german}, L::german, Row::installed, Row::download, Row::download},  // installed wins
        {{L::german, L::french}, std::nullopt, Row::installed, Row::installed, Row::download},
    };
    for (const Case& c : cases) {
        app().installedLanguages = c.installed;
        app().downloadingLanguage = c.downloading;
        settle();
        EXPECT_EQ(list.rowState(L::german), c.german);
        EXPECT_EQ(list.rowState(L::french), c.french);
        EXPECT_EQ(list.rowState(L::spanish), c.spanish);
    }
}

TEST_F(SettingsLanguageListTest, DownloadButtonStartsThatLanguagesDownload) {
    QTest::mouseClick(&list.header(), Qt::LeftButton);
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

}  // namespace
