// Main thread. A language downloaded from its row in the settings panel's
// list, for real: Debian's Apertium pack through apt-get into a scratch data
// folder, the real download panel on the program's desktop, and the row
// ending with its check mark.
#include "live_settings/LiveAppState.h"

#include <QAbstractButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/LanguageDownloadWindow.h"
#include "linux/apertium/ApertiumTranslationServices.h"
#include "live_settings/LiveDesktop.h"
#include "support/ScratchFolder.h"
#include "ui/common/FrameDriver.h"
#include "ui/downloads/LanguageDownloadHost.h"
#include "ui/settings/LanguageListSection.h"
#include "ui/settings/SettingsPanel.h"
#include "ui/settings/SettingsView.h"

namespace ovara::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Row = ui::LanguageListSection::RowState;

// Builds the whole settings stack for each test, on the private desktop that LiveDesktop supplies,
// and tears it down in reverse.
class LanguageRowDownloadLive : public LiveDesktop {
protected:
    void SetUp() override {
        LiveDesktop::SetUp();
        // When the base class skipped or failed, every member stays empty; TearDown's checks on
        // live and root cope with that.
        if (IsSkipped() || HasFatalFailure()) return;
        // A fresh folder per test, removed again in TearDown.
        root = freshScratchFolder("ovara-settings-packs");
        apertium::ApertiumOptions options;
        // Packs are installed under root/data, so what this test downloads lands in the scratch
        // folder.
        options.installDirectory = (root / "data").string();
        live = std::make_unique<LiveAppState>();
        services = std::make_unique<apertium::ApertiumTranslationServices>(
            options, apertium::ApertiumPackageInstaller::aptGetDownload());
        host = std::make_unique<ui::LanguageDownloadHost>(live->queue, [] { return false; });
        downloads = std::make_unique<LanguageDownloadWindow>(live->queue, *services, *host);
        // Builds the AppState on these real Apertium services and download window, in place of the
        // scripted translation.
        live->make(services.get(), downloads.get());
        frames = std::make_unique<ui::FrameDriver>(live->queue, 16ms);
        // Made last, since it borrows the state and the frame driver.
        panel = std::make_unique<ui::SettingsPanel>(*live->state, *frames);
    }
    // Each owner goes before what it borrows: the panel before frames and state, the state before
    // downloads, downloads before host and services, and the queue inside live goes last.
    void TearDown() override {
        panel.reset();
        frames.reset();
        if (live) live->state.reset();  // before the download window it uses
        downloads.reset();
        host.reset();
        services.reset();
        live.reset();
        if (!root.empty()) fs::remove_all(root);
    }

    fs::path root;
    std::unique_ptr<LiveAppState> live;
    std::unique_ptr<apertium::ApertiumTranslationServices> services;
    std::unique_ptr<ui::LanguageDownloadHost> host;
    std::unique_ptr<LanguageDownloadWindow> downloads;
    std::unique_ptr<ui::FrameDriver> frames;
    std::unique_ptr<ui::SettingsPanel> panel;
};

TEST_F(LanguageRowDownloadLive, FrenchFromItsRowEndsWithTheCheckMark) {
    // A French pack already on the system would show the row as installed, with nothing to
    // download.
    if (services->status("en", "fr") == LanguageAvailabilityStatus::installed) {
        GTEST_SKIP() << "French is installed system-wide";
    }
    panel->showSettings();
    ui::LanguageListSection& list = panel->view()->languageList();
    QTest::mouseClick(&list.header(), Qt::LeftButton);
    // Rows are read after the header click, and the installed languages arrive later, so the row
    // is polled for up to 30 seconds.
    ASSERT_TRUE(pollUntil([&] { return list.rowState(SupportedLanguage::french) == Row::download; }, 30s))
        << "the installed languages were not read";

    QAbstractButton* download = list.downloadButton(SupportedLanguage::french);
    ASSERT_NE(download, nullptr);
    // Clicks French's own row button, as a user would.
    QTest::mouseClick(download, Qt::LeftButton);

    // The row shows the spinner while apt-get fetches the pack, then the check mark.
    bool spun = false;
    ASSERT_TRUE(pollUntil(
        [&] {
            // spun latches, so a spinner seen on any poll counts even though the row has moved on
            // by the end.
            spun = spun || list.rowState(SupportedLanguage::french) == Row::downloading;
            return list.rowState(SupportedLanguage::french) == Row::installed;
        },
        240s))
        << "the download did not end with the check mark";
    EXPECT_TRUE(spun);
    // After the download, the state lists French as installed and shows no download in progress.
    EXPECT_TRUE(live->state->installedLanguages.peek().contains(SupportedLanguage::french));
    EXPECT_FALSE(live->state->downloadingLanguage.peek().has_value());
}

// With Debian's packs, only the languages a pack reaches from English offer
// a download; the others are marked, and pressing where their button would
// be starts nothing.
TEST_F(LanguageRowDownloadLive, LanguagesNoPackReachesOfferNoDownload) {
    panel->showSettings();
    ui::LanguageListSection& list = panel->view()->languageList();
    QTest::mouseClick(&list.header(), Qt::LeftButton);
    // German turning unavailable marks that the platform's answers have arrived.
    ASSERT_TRUE(pollUntil([&] { return list.rowState(SupportedLanguage::german) == Row::unavailable; }, 30s))
        << "the platform's answers were not read";
    // A screenshot is taken only when OVARA_SHOTS_DIR is set.
    if (const char* dir = std::getenv("OVARA_SHOTS_DIR")) {
        (void)pollUntil([] { return false; }, 300ms);  // the list laid out and drawn
        panel->view()->window()->grab().save(QString::fromUtf8(dir) + "/settings-languages-system-packs.png");
    }
    for (SupportedLanguage language : list.languages()) {
        // The languages this test expects a Debian pack to reach from English.
        const bool reachable = language == SupportedLanguage::spanish || language == SupportedLanguage::french ||
                               language == SupportedLanguage::italian || language == SupportedLanguage::portuguese;
        const Row shown = list.rowState(language);
        QAbstractButton* download = list.downloadButton(language);
        if (reachable) {
            // A reachable language may already be installed on the system, so either state passes.
            EXPECT_TRUE(shown == Row::download || shown == Row::installed) << language::rawValue(language);
            continue;
        }
        EXPECT_EQ(shown, Row::unavailable) << language::rawValue(language);
        // The button is hidden, and its parent carries a tooltip in its place.
        EXPECT_FALSE(download->isVisible()) << language::rawValue(language);
        EXPECT_FALSE(download->parentWidget()->toolTip().isEmpty()) << language::rawValue(language);
        // Presses both the hidden button and its parent, where the button would be; neither may
        // start a download.
        QTest::mouseClick(download, Qt::LeftButton);
        QTest::mouseClick(download->parentWidget(), Qt::LeftButton);
        (void)pollUntil([&] { return live->state->downloadingLanguage.peek().has_value(); }, 100ms);
        EXPECT_EQ(live->state->downloadingLanguage.peek(), std::nullopt) << language::rawValue(language);
        EXPECT_EQ(live->state->preparingTranslationLanguage.peek(), std::nullopt) << language::rawValue(language);
    }
}

}  // namespace
}  // namespace ovara::testing
