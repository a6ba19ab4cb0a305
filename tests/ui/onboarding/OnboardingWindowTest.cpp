// Main thread (the Qt GUI thread), offscreen, on the virtual clock.
#include "OnboardingFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include "app/AppDelegate.h"
#include "linux/qt/SettingsPreferencesStore.h"

using namespace ovara;
using namespace ovara::ui;
using Step = OnboardingStep;

namespace {

class OnboardingWindowTest : public test::OnboardingFixture {
protected:
    std::optional<bool> completedFlag() const { return preferences.boolValue(kHasCompletedOnboardingKey); }
    // German is installed: the language step's refresh finds two languages.
    void walkToEnd() {
        services.setStatus("en", "de", LanguageAvailabilityStatus::installed);
        walkToLanguage();
        settle();
    }
};

// Records what the preference held when the window went away.
class HideWatch final : public QObject {
public:
    HideWatch(QWidget& window, std::function<void()> onHide) : onHide_(std::move(onHide)) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) onHide_();
        return false;
    }

private:
    std::function<void()> onHide_;
};

TEST_F(OnboardingWindowTest, IsAFixedCentredWindowWithATitleAndNoButtons) {
    show();
    QWidget& window = *controller->window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Welcome to Ovara");
    EXPECT_EQ(window.size(), QSize(420, 580));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());  // not resizable
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                  Qt::WindowSystemMenuHint}) {
        EXPECT_FALSE(flags.testFlag(button)) << button;
    }
    // Centred as the frame was known before showing; decorations may shift it a little.
    EXPECT_LE((window.geometry().center() - window.screen()->availableGeometry().center()).manhattanLength(), 40);
}

// Keys reach the window itself until the window manager has activated it.
TEST_F(OnboardingWindowTest, ReturnOnTheWindowItselfContinues) {
    grantBoth();
    show();
    QTest::keyClick(controller->window(), Qt::Key_Return);
    EXPECT_EQ(view().step(), Step::permissions);
    QTest::keyClick(controller->window(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(view().step(), Step::language);
}

TEST_F(OnboardingWindowTest, ASecondShowOnlyRaisesAndKeepsTheFirstCompletion) {
    int second = 0;
    walkToEnd();
    QWidget* first = controller->window();
    controller->showOnboarding([&] { ++second; });
    EXPECT_EQ(controller->window(), first);
    EXPECT_EQ(view().step(), Step::language);  // the flow carries on where it was
    pressReturn();
    settle();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(second, 0);
}

// The relaunch that the completion starts reads the preference.
TEST_F(OnboardingWindowTest, CompletingWritesThePreferenceBeforeHidingAndBeforeTheCompletion) {
    std::vector<std::string> order;
    auto record = [&](const std::string& what) { order.push_back(what + (completedFlag() == true ? " after" : " before")); };
    grantBoth();
    controller->showOnboarding([&] {
        record("completion");
        EXPECT_FALSE(controller->window()->isVisible());
    });
    HideWatch watch(*controller->window(), [&] { record("hidden"); });
    services.setStatus("en", "de", LanguageAvailabilityStatus::installed);
    pressReturn();
    pressReturn();
    settle();
    EXPECT_TRUE(order.empty());
    pressReturn();
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"hidden after", "completion after"}));
    EXPECT_EQ(preferences.writeCount(kHasCompletedOnboardingKey), 1);
}

TEST_F(OnboardingWindowTest, ClosedMidFlowWritesNothingAndStartsAfreshNextTime) {
    int closed = 0;
    controller->setOnClosed([&] { ++closed; });
    walkToLanguage();
    controller->window()->close();  // the window manager's doing: there is no close button
    settle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(preferences.writeCount(kHasCompletedOnboardingKey), 0);

    show();
    EXPECT_EQ(view().step(), Step::welcome);
    EXPECT_TRUE(controller->window()->isVisible());
}

TEST_F(OnboardingWindowTest, ShowingAfterCompletionBuildsAFreshWindowWithTheNewCompletion) {
    walkToEnd();
    pressReturn();
    settle();
    ASSERT_EQ(completed, 1);
    int again = 0;
    controller->showOnboarding([&] { ++again; });
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(view().step(), Step::welcome);
    pressReturn();
    pressReturn();
    pressReturn();
    settle();
    EXPECT_EQ(again, 1);
    EXPECT_EQ(completed, 1);
}

// A hand-edited file: the flag as a string is not a completed onboarding, and
// the file is left as it was.
TEST(OnboardingPreference, OfTheWrongTypeReadsAsNotCompletedAndTheFileIsKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Ovara.json");
    const QByteArray text = R"({"hasCompletedOnboarding": "yes", "languageFrom": "en"})";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    qt::SettingsPreferencesStore store(path);
    EXPECT_FALSE(store.boolValue(kHasCompletedOnboardingKey).value_or(false));
    EXPECT_EQ(store.stringValue("languageFrom"), "en");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
}

}  // namespace
