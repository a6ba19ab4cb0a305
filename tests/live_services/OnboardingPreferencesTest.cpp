// Main thread (the Qt GUI thread), offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "app/LanguagePair.h"
#include "linux/qt/SettingsPreferencesStore.h"
#include "main/LinuxApplication.h"
#include "runtime/RealtimeMainQueue.h"
#include "support/LiveServices.h"

using namespace ovara;
using namespace std::chrono_literals;

namespace {

class OnboardingPreferencesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ovara_live_services_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }
    static inline std::unique_ptr<QApplication> app;
};

}  // namespace

// The first run shows onboarding; its language step picks a pair as soon as
// it is on screen. Closing before the end must leave the next start as new.
TEST_F(OnboardingPreferencesTest, QuittingDuringOnboardingSavesNoLanguagePair) {
    OVARA_REQUIRE_LIVE_SERVICES();
    QTemporaryDir dir;
    const QString file = dir.filePath("Ovara/Ovara.json");
    {
        RealtimeMainQueue queue;
        LinuxApplicationOptions options;
        options.preferencesFile = file.toStdString();
        options.mainQueue = &queue;
        options.windows = true;
        LinuxApplication ovara(options);
        ovara.applicationDidFinishLaunching();
        queue.runFor(100ms);
        ovara.appState().languagePair = LanguagePair{SupportedLanguage::english, SupportedLanguage::french};
        EXPECT_EQ(ovara.appState().languagePair.peek().to, SupportedLanguage::french) << "this run goes on with it";
        queue.runFor(100ms);
        ovara.applicationWillTerminate();
    }
    qt::SettingsPreferencesStore nextStart(file);
    EXPECT_FALSE(nextStart.stringValue(kLanguageFromKey).has_value());
    EXPECT_FALSE(nextStart.stringValue(kLanguageToKey).has_value());
    EXPECT_FALSE(nextStart.boolValue(kHasCompletedOnboardingKey).has_value());
}
