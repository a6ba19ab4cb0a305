/*
 * Drives the Qt update dialogs offscreen. Each test asks QtUpdatePresenter for a box, finds it
 * through currentBox(), clicks a button and runs pending events. It then checks how often the
 * dismiss callback ran and which pages were opened. Opening a URL is routed through
 * QDesktopServices handlers to PageOpener, so no browser starts; the handlers are set before each
 * test and removed after it. The QApplication is built once per suite, before any fixture, and so
 * before the presenter member that each fixture builds.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <memory>

#include "platform/Localizer.h"
#include "linux/qt/QtUpdatePresenter.h"

using namespace ovara;

namespace {

// Stands in for the browser: records the pages the presenter asks to open.
class PageOpener : public QObject {
    Q_OBJECT
public:
    // Every URL the presenter hands to QDesktopServices, in order; a test compares the whole list.
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// Finds a box's button by its visible label; returns null when none matches, so tests can check
// that a button is absent.
QPushButton* buttonWithText(QMessageBox* box, const QString& text) {
    for (auto* button : box->buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->text() == text) return push;
    }
    return nullptr;
}

class QtUpdatePresenterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ovara_live_services_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }

    void SetUp() override {
        // Both schemes point at the same slot, so a link opened over either one is recorded and
        // not launched.
        QDesktopServices::setUrlHandler("https", &opener, "open");
        QDesktopServices::setUrlHandler("http", &opener, "open");
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    // Null when no box is showing or the current one is not a QMessageBox; each test asserts on it
    // before use.
    QMessageBox* box() { return qobject_cast<QMessageBox*>(presenter.currentBox()); }

    static inline std::unique_ptr<QApplication> app;
    EnglishLocalizer localizer;
    qt::QtUpdatePresenter presenter{localizer};
    PageOpener opener;
    // Counts calls to the dismiss callbacks, across every box a test shows.
    int dismissed = 0;
};

TEST_F(QtUpdatePresenterTest, OfferOpensTheDownloadPageOnlyWhenChosen) {
    // The fourth field is the page that must reach the opener when the user chooses it.
    net::AppcastItem update{"Ovara 0.2", "200", "0.2", "https://example.org/ovara/0.2", ""};
    // The same offer is shown twice. "Later" only dismisses it; "Open Download Page" dismisses it
    // and opens the link. So after the loop, dismissed is 2 and exactly one URL was opened.
    for (const char* choice : {"Later", "Open Download Page"}) {
        presenter.showUpdateAvailable(update, "0.1", [&] { ++dismissed; });
        ASSERT_TRUE(box());
        EXPECT_TRUE(box()->informativeText().contains("Ovara 0.2 is now available"));
        EXPECT_TRUE(box()->informativeText().contains("you have 0.1"));
        QPushButton* button = buttonWithText(box(), choice);
        ASSERT_TRUE(button) << choice;
        button->click();
        // Runs pending events, so whatever the click set off has happened before the next box or
        // the checks.
        QApplication::processEvents();
    }
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl("https://example.org/ovara/0.2")});
}

// Only a check that ran may say the copy is current; without a feed nothing ran.
TEST_F(QtUpdatePresenterTest, UpToDateOnlyAfterACheckAndNoFeedIsInformationNotAnError) {
    struct Case {
        const char* name;
        std::function<void()> show;
        QString title;
    };
    const std::vector<Case> cases = {
        {"no feed", [&] { presenter.showUpdatesNotConfigured([&] { ++dismissed; }); }, "Update checks are not set up"},
        {"checked", [&] { presenter.showUpToDate("0.1", [&] { ++dismissed; }); }, QString::fromUtf8("You’re up-to-date!")},
    };
    for (const auto& c : cases) {
        c.show();
        ASSERT_TRUE(box()) << c.name;
        EXPECT_EQ(box()->icon(), QMessageBox::Information) << c.name;
        EXPECT_EQ(box()->text(), c.title) << c.name;
        box()->button(QMessageBox::Ok)->click();
        QApplication::processEvents();
    }
    EXPECT_EQ(dismissed, 2);
}

TEST_F(QtUpdatePresenterTest, AnOfferWithoutAPageHasNothingToOpen) {
    // The first and fourth fields are empty, so the offer has no page and must show no download
    // button.
    presenter.showUpdateAvailable({"", "200", "0.2", "", ""}, "0.1", [&] { ++dismissed; });
    ASSERT_TRUE(box());
    EXPECT_FALSE(buttonWithText(box(), "Open Download Page"));
    buttonWithText(box(), "Later")->click();
    QApplication::processEvents();
    EXPECT_EQ(dismissed, 1);
    // Dismissing the page-less offer opened nothing.
    EXPECT_TRUE(opener.opened.isEmpty());
}

}  // namespace

#include "QtUpdatePresenterTest.moc"
