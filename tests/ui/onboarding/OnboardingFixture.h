#pragma once

// Main thread. An onboarding window over an AppState whose language
// downloads run through the real download panel logic, with the platform's
// download, the panel's window and the permissions played by fakes; all on
// the virtual clock.

#include "app/AppStateFixture.h"
#include "app/LanguageDownloadWindow.h"
#include "fakes/FakeLanguageDownloads.h"
#include "ui/PillFixture.h"

#include <QPushButton>
#include <QTest>

#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/OnboardingWindowController.h"

namespace ovara::ui::test {

class OnboardingFixture : public PillFixture {
protected:
    OnboardingFixture() {
        services.defaultStatus = LanguageAvailabilityStatus::supported;  // nothing installed yet
        auto routing = std::make_unique<fakes::FakeAudioRouting>();
        router = routing.get();
        auto environment = session.environment(queue, preferences, localizer, services, systemInfo, std::move(routing));
        environment.downloadPanel = &panel;
        state = std::make_unique<AppState>(std::move(environment));
        session.permissions.microphone = PermissionStatus::notDetermined;
        session.permissions.speech = PermissionStatus::notDetermined;
        session.permissions.answerAtOnce = false;
        controller = std::make_unique<OnboardingWindowController>(app(), frames, preferences, session.permissions,
                                                                  [this] { ++soundSettingsOpened; });
    }
    ~OnboardingFixture() override { controller.reset(); }

    void grantBoth() {
        session.permissions.microphone = PermissionStatus::authorized;
        session.permissions.speech = PermissionStatus::authorized;
    }
    // Shows the window; the completions count into `completed`.
    OnboardingView& show() {
        controller->showOnboarding([this] { ++completed; });
        return *controller->view();
    }
    OnboardingView& view() { return *controller->view(); }
    void pressReturn() { QTest::keyClick(&view(), Qt::Key_Return); }
    bool canContinue() { return view().continueButton().isEnabled(); }
    // From the welcome step to the language step, both permissions granted.
    void walkToLanguage() {
        grantBoth();
        show();
        pressReturn();
        pressReturn();
    }

    fakes::FakeLanguagePackDownloads downloads;
    fakes::FakeLanguageDownloadSurface surface;
    LanguageDownloadWindow panel{queue, downloads, surface};
    std::unique_ptr<OnboardingWindowController> controller;
    int completed = 0;
    int soundSettingsOpened = 0;
};

}  // namespace ovara::ui::test
