// Main thread (the Qt GUI thread), offscreen, on the virtual clock.
#include "OnboardingFixture.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "ui/onboarding/IntroSteps.h"
#include "ui/onboarding/LanguageStep.h"
#include "ui/onboarding/OnboardingCards.h"
#include "ui/onboarding/PageDots.h"
#include "ui/onboarding/StepTransition.h"

using namespace ovara;
using namespace ovara::ui;
using L = SupportedLanguage;
using Step = OnboardingStep;

namespace {

class OnboardingFlowTest : public test::OnboardingFixture {
protected:
    PermissionsStep& permissionsStep() { return dynamic_cast<PermissionsStep&>(*view().stepContent()); }
    LanguageStep& languageStep() { return dynamic_cast<LanguageStep&>(*view().stepContent()); }
};

TEST_F(OnboardingFlowTest, WelcomeOffersNoBackAndReturnMovesToPermissions) {
    show();
    EXPECT_EQ(view().step(), Step::welcome);
    EXPECT_TRUE(view().backButton().isHidden());
    EXPECT_TRUE(canContinue());
    auto& welcome = dynamic_cast<WelcomeStep&>(*view().stepContent());
    EXPECT_EQ(welcome.shortcutRow().title(), "Use Alt+T anywhere");
    app().hotkeyDisplayString = "Ctrl+Shift+Space";  // a shortcut changed in settings
    settle();
    EXPECT_EQ(welcome.shortcutRow().title(), "Use Ctrl+Shift+Space anywhere");

    pressReturn();
    EXPECT_EQ(view().step(), Step::permissions);
    EXPECT_FALSE(view().backButton().isHidden());
    QTest::mouseClick(&view().backButton(), Qt::LeftButton);
    EXPECT_EQ(view().step(), Step::welcome);
    EXPECT_FALSE(view().goingForward());
}

// Continue waits for both answers; a refusal keeps it off and Return does nothing.
TEST_F(OnboardingFlowTest, PermissionsStepContinuesOnlyWithBothGranted) {
    struct Case {
        bool microphone;
        PermissionStatus speech;
        bool canContinue;
    };
    const Case cases[] = {
        {true, PermissionStatus::authorized, true},
        {true, PermissionStatus::denied, false},
        {false, PermissionStatus::authorized, false},
        {true, PermissionStatus::restricted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.microphone << " " << static_cast<int>(c.speech));
        session.permissions.microphone = PermissionStatus::notDetermined;
        session.permissions.speech = PermissionStatus::notDetermined;
        show();
        pressReturn();
        ASSERT_EQ(view().step(), Step::permissions);
        EXPECT_FALSE(canContinue());
        QTest::mouseClick(&permissionsStep().microphoneSwitch(), Qt::LeftButton);
        QTest::mouseClick(&permissionsStep().speechSwitch(), Qt::LeftButton);
        // Asked, but off until the answers arrive.
        EXPECT_FALSE(permissionsStep().microphoneSwitch().isChecked());
        session.permissions.answerMicrophone(c.microphone);
        session.permissions.answerSpeech(c.speech);
        EXPECT_FALSE(permissionsStep().microphoneSwitch().isChecked());  // stored on the main queue
        settle();
        EXPECT_EQ(permissionsStep().microphoneSwitch().isChecked(), c.microphone);
        EXPECT_EQ(permissionsStep().speechSwitch().isChecked(), c.speech == PermissionStatus::authorized);
        EXPECT_EQ(canContinue(), c.canContinue);
        pressReturn();
        EXPECT_EQ(view().step(), c.canContinue ? Step::language : Step::permissions);
        controller->window()->hide();
    }
}

TEST_F(OnboardingFlowTest, SwitchesShowTheStoredAnswerAndNeverRevoke) {
    session.permissions.microphone = PermissionStatus::authorized;  // granted before the window opened
    show();
    pressReturn();
    QAbstractButton& microphone = permissionsStep().microphoneSwitch();
    EXPECT_TRUE(microphone.isChecked());
    QTest::mouseClick(&microphone, Qt::LeftButton);  // off while granted: nothing
    EXPECT_TRUE(microphone.isChecked());
    EXPECT_EQ(session.permissions.microphoneRequests, 0);

    QAbstractButton& speech = permissionsStep().speechSwitch();
    QTest::mouseClick(&speech, Qt::LeftButton);
    QTest::mouseClick(&speech, Qt::LeftButton);  // asked again before an answer
    EXPECT_EQ(session.permissions.speechRequests, 2);
    EXPECT_FALSE(speech.isChecked());

    QTest::mouseClick(&permissionsStep().openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(soundSettingsOpened, 1);
    EXPECT_FALSE(canContinue());  // only the first two rows count
}

// Linux grants both: the rows show on and cannot be switched, and the step
// says so. A permission still missing keeps its switch live and the usual text.
TEST_F(OnboardingFlowTest, GrantedPermissionsShowOnAndFixedWithALinuxSentence) {
    struct Case {
        PermissionStatus microphone, speech;
        bool microphoneEnabled, speechEnabled;
        const char* subtitle;
    };
    const Case cases[] = {
        {PermissionStatus::authorized, PermissionStatus::authorized, false, false,
         "Linux asks no permission for these: both are already granted"},
        {PermissionStatus::authorized, PermissionStatus::denied, false, true, "Ovara needs a few permissions to work"},
        {PermissionStatus::notDetermined, PermissionStatus::notDetermined, true, true,
         "Ovara needs a few permissions to work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtitle);
        session.permissions.microphone = c.microphone;
        session.permissions.speech = c.speech;
        show();
        pressReturn();
        ASSERT_EQ(view().step(), Step::permissions);
        EXPECT_EQ(permissionsStep().microphoneSwitch().isChecked(), c.microphone == PermissionStatus::authorized);
        EXPECT_EQ(permissionsStep().microphoneSwitch().isEnabled(), c.microphoneEnabled);
        EXPECT_EQ(permissionsStep().speechSwitch().isEnabled(), c.speechEnabled);
        EXPECT_EQ(permissionsStep().header().subtitle().toStdString(), c.subtitle);
        controller->window()->hide();
    }
}

// With no sound settings application to start, "Open Settings" is disabled
// and its tooltip says why, instead of a button that does nothing.
TEST_F(OnboardingFlowTest, OpenSettingsIsDisabledAndSaysWhyWithoutASoundSettingsApplication) {
    PermissionsStep without(PermissionsStep::Actions{[] {}, [] {}, {}});
    EXPECT_FALSE(without.openSettingsButton().isEnabled());
    EXPECT_TRUE(without.openSettingsButton().toolTip().contains("pavucontrol"));

    show();
    pressReturn();
    EXPECT_TRUE(permissionsStep().openSettingsButton().isEnabled());
    EXPECT_TRUE(permissionsStep().openSettingsButton().toolTip().isEmpty());
}

// Return reaches Continue from any control of the step, and the step it came
// from goes away only once the key has been handled.
TEST_F(OnboardingFlowTest, PermissionsGrantedBeforeShowingAreTakenAtOnceAndReturnWorksFromTheSwitches) {
    grantBoth();
    show();
    pressReturn();
    EXPECT_TRUE(permissionsStep().microphoneSwitch().isChecked());
    EXPECT_TRUE(permissionsStep().speechSwitch().isChecked());
    EXPECT_TRUE(canContinue());
    QTest::keyClick(&permissionsStep().speechSwitch(), Qt::Key_Return);
    EXPECT_EQ(view().step(), Step::language);
    QTest::keyClick(&languageStep().row(L::dutch)->downloadButton(), Qt::Key_Return);  // disabled here: stays
    EXPECT_EQ(view().step(), Step::language);
    QTest::keyClick(&view().backButton(), Qt::Key_Return);  // Return means Continue, even on Back
    EXPECT_EQ(view().step(), Step::language);
}

// Forward the new step comes from 30 points right and the old one leaves
// 30 points left, both blurring; back, the other way round. The dots follow.
TEST_F(OnboardingFlowTest, StepsSlideAndBlurInTheDirectionOfTravel) {
    grantBoth();
    show();
    const auto& transition = view().transition();
    const auto& dots = view().pageDots();
    EXPECT_DOUBLE_EQ(dots.opacity(0), 1.0);
    EXPECT_DOUBLE_EQ(dots.opacity(1), PageDots::kFaint);

    pressReturn();
    ASSERT_TRUE(transition.isRunning());
    EXPECT_DOUBLE_EQ(transition.arrivingOffset(), 30.0);
    EXPECT_DOUBLE_EQ(transition.leavingOffset(), 0.0);
    advance(0.2);
    EXPECT_NEAR(transition.progress(), 0.5, 0.01);
    EXPECT_NEAR(transition.arrivingOffset(), 15.0, 0.5);
    EXPECT_NEAR(transition.leavingOffset(), -15.0, 0.5);
    EXPECT_GT(dots.opacity(0), PageDots::kFaint);
    EXPECT_LT(dots.opacity(0), 1.0);
    advance(0.1);
    EXPECT_DOUBLE_EQ(dots.opacity(1), 1.0);  // the dots take 0.3 s
    EXPECT_TRUE(transition.isRunning());     // the content 0.4 s
    advance(0.1 + 2 * test::kFrame.count() / 1e9);
    EXPECT_FALSE(transition.isRunning());
    EXPECT_FALSE(frames.isRunning());  // at rest: no frames

    QTest::mouseClick(&view().backButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(transition.arrivingOffset(), -30.0);
    advance(0.2);
    EXPECT_NEAR(transition.leavingOffset(), 15.0, 0.5);
}

TEST_F(OnboardingFlowTest, LanguageStepListsEveryLanguageButEnglishAndWaitsForTwo) {
    walkToLanguage();
    ASSERT_EQ(view().step(), Step::language);
    settle();
    std::vector<L> expected;
    for (L language : language::allCases()) {
        if (language != L::english) expected.push_back(language);
    }
    EXPECT_EQ(languageStep().languages(), expected);
    EXPECT_LT(app().installedLanguages.peek().size(), 2u);
    EXPECT_EQ(languageStep().header().subtitle(), "Download at least one language to continue");
    EXPECT_EQ(languageStep().rowState(L::french), LanguageRow::State::download);
    EXPECT_FALSE(canContinue());
    pressReturn();
    EXPECT_EQ(completed, 0);

    QTest::mouseClick(&languageStep().row(L::french)->downloadButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(languageStep().rowState(L::french), LanguageRow::State::downloading);
    ASSERT_EQ(downloads.requests.size(), 1u);
    services.setStatus("en", "fr", LanguageAvailabilityStatus::installed);
    downloads.succeed();
    settle();
    // The finished download alone enables Continue.
    EXPECT_EQ(languageStep().rowState(L::french), LanguageRow::State::installed);
    EXPECT_GE(app().installedLanguages.peek().size(), 2u);
    EXPECT_EQ(languageStep().header().subtitle(), "You can download more anytime in Settings");
    EXPECT_TRUE(canContinue());
    // With nothing installed the pair had fallen back to English on both
    // sides; the first download makes it one that translates.
    EXPECT_EQ(app().languagePair.peek(), (LanguagePair{L::english, L::french}));
    EXPECT_EQ(preferences.stringValue(kLanguageToKey), "fr");
}

// The fades over the list's edges are drawn over the rows but take no clicks.
TEST_F(OnboardingFlowTest, ListEdgesFadeWithoutTakingClicksOrScrolling) {
    walkToLanguage();
    settle();
    advance(1.0);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollArea& list = languageStep().list();
    EXPECT_EQ(languageStep().scrollOffset(), LanguageStep::kFade);
    QWidget& window = *controller->window();
    const QPoint listBottom = list.mapTo(&window, QPoint(list.width() - 24, list.height() - 10));
    QWidget* hit = window.childAt(listBottom);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == list.viewport() || list.viewport()->isAncestorOf(hit)) << hit->metaObject()->className();
    list.verticalScrollBar()->setValue(100);
    EXPECT_EQ(languageStep().scrollOffset(), LanguageStep::kFade - 100);
}

// On appearance English becomes the source and another installed language
// the target; without English the pair stays; the choice is saved.
TEST_F(OnboardingFlowTest, LanguageStepPreselectsEnglishToAnInstalledLanguage) {
    struct Case {
        const char* name;
        std::set<L> installed;
        LanguagePair expected;
    };
    const LanguagePair before{L::japanese, L::korean};
    const Case cases[] = {
        {"English and one other", {L::english, L::german}, {L::english, L::german}},
        {"English alone", {L::english}, {L::english, L::korean}},
        {"no English", {L::french, L::german}, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().languagePair = before;
        app().installedLanguages = c.installed;
        const int writes = preferences.writeCount(kLanguageFromKey) + preferences.writeCount(kLanguageToKey);
        walkToLanguage();
        ASSERT_EQ(view().step(), Step::language);
        EXPECT_EQ(app().languagePair.peek(), c.expected);
        EXPECT_EQ(preferences.stringValue(kLanguageFromKey), std::string(language::rawValue(c.expected.from)));
        EXPECT_EQ(preferences.stringValue(kLanguageToKey), std::string(language::rawValue(c.expected.to)));
        if (c.expected == before) {
            EXPECT_EQ(preferences.writeCount(kLanguageFromKey) + preferences.writeCount(kLanguageToKey), writes);
        }
        controller->window()->hide();
        settle();
    }
}

TEST_F(OnboardingFlowTest, MissingArtworkFallsBackWithoutChangingTheRow) {
    CardRow present(QStringLiteral("icon-perm-mic"), "Microphone", "Required for speech transcription");
    CardRow missing(QStringLiteral("icon-not-there"), "Microphone", "Required for speech transcription");
    EXPECT_TRUE(present.hasIcon());
    EXPECT_FALSE(missing.hasIcon());
    EXPECT_EQ(missing.sizeHint(), present.sizeHint());
    EXPECT_EQ(OnboardingIcon::assetName("onboarding-welcome"), "OnboardingWelcome");
    EXPECT_EQ(OnboardingIcon::assetName("onboarding-ready"), "OnboardingReady");
    EXPECT_EQ(OnboardingIcon::assetName("something-else"), "something-else");
    for (const char* step : {"onboarding-welcome", "onboarding-permissions", "onboarding-language"}) {
        EXPECT_TRUE(OnboardingIcon(QString::fromLatin1(step)).hasImage()) << step;
    }
}

}  // namespace
