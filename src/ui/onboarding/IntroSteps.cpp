// Main thread.
#include "ui/onboarding/IntroSteps.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "ui/common/WidgetBinding.h"
#include "ui/onboarding/OnboardingCards.h"
#include "ui/settings/SettingsSwitch.h"

namespace ovara::ui {

// Builds the outer column on the step itself, so the step owns it: 40 points of top space, the
// header, then `headerBottom` points. Without rowsFill, the rows get stretch 0 and a stretch of 1
// below them holds them up against the header. With rowsFill, the rows take stretch 1 and no
// spacer is added.
QVBoxLayout* stepFrame(QWidget& step, StepHeader* header, int headerBottom, bool rowsFill) {
    auto* column = new QVBoxLayout(&step);
    column->setContentsMargins(32, 0, 32, 0);
    column->setSpacing(0);
    column->addSpacing(40);
    column->addWidget(header);
    column->addSpacing(headerBottom);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(10);
    column->addLayout(rows, rowsFill ? 1 : 0);
    if (!rowsFill) column->addStretch(1);
    return rows;
}

// The first two cards never change; only the shortcut card depends on state.
WelcomeStep::WelcomeStep(AppState& state, MainQueue& queue, QWidget* parent) : QWidget(parent) {
    auto* header = new StepHeader(tr("Welcome to Ovara"), tr("Real-time audio translation"),
                                  QStringLiteral("onboarding-welcome"), this);
    QVBoxLayout* rows = stepFrame(*this, header, 48);
    rows->addWidget(new CardRow(QStringLiteral("icon-notch"), tr("Click the pill to start"),
                                tr("Click the pill at the top of your screen to begin translating instantly"), nullptr, this));
    rows->addWidget(new CardRow(QStringLiteral("icon-translation"), tr("Change language & settings"),
                                tr("Click the language label or right-click the pill"), nullptr, this));
    // Starts with an empty title; the binding below writes it.
    shortcut_ = new CardRow(QStringLiteral("icon-command"), QString(),
                            tr("Start or stop translating from any app with one shortcut"), nullptr, this);
    rows->addWidget(shortcut_);
    // The closure reads hotkeyDisplayString with get(), the same way the Continue binding reads
    // installedLanguages, so a later hotkey change rewrites the title.
    WidgetBinding::attach(*shortcut_, queue, [this, &state] {
        shortcut_->setTitle(tr("Use %1 anywhere").arg(QString::fromStdString(state.hotkeyDisplayString.get())));
    });
}

// Both switches must exist before showGranted runs at the end of the constructor.
PermissionsStep::PermissionsStep(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    header_ = new StepHeader(tr("Permissions"), QString(), QStringLiteral("onboarding-permissions"), this);
    QVBoxLayout* rows = stepFrame(*this, header_, 48);
    // The switch keeps references to the action stored in actions_ and to the member flag, not
    // copies, so its clicks see whatever showGranted last stored.
    microphone_ = permissionSwitch(actions_.requestMicrophone, microphoneGranted_);
    rows->addWidget(new CardRow(QStringLiteral("icon-perm-mic"), tr("Microphone"),
                                tr("Required for speech transcription"), microphone_, this));
    speech_ = permissionSwitch(actions_.requestSpeech, speechGranted_);
    rows->addWidget(new CardRow(QStringLiteral("icon-perm-speech"), tr("Speech Recognition"),
                                tr("Required for on-device transcription"), speech_, this));
    // Made without a parent; the CardRow below takes it as its trailing control and reparents it.
    openSettings_ = new QPushButton(tr("Open Settings"));
    openSettings_->setFont(onboardingFont(11));
    openSettings_->setCursor(Qt::PointingHandCursor);
    if (actions_.openSoundSettings) {
        connect(openSettings_, &QPushButton::clicked, this, [this] { actions_.openSoundSettings(); });
    } else {
        openSettings_->setEnabled(false);
        openSettings_->setToolTip(tr("No sound settings application is installed, such as PulseAudio Volume "
                                     "Control (pavucontrol)."));
    }
    rows->addWidget(new CardRow(QStringLiteral("icon-perm-audio"), tr("System Audio"),
                                tr("Optional — capture audio from other apps"), openSettings_, this));
    // Starts as not granted; OnboardingView calls showGranted with its own flags right after
    // building the step.
    showGranted(false, false);
}

// The switch shows the stored flag only: switching it on while the
// permission is missing asks for it; switching a granted one off does nothing.
QAbstractButton* PermissionsStep::permissionSwitch(const std::function<void()>& request, const bool& granted) {
    auto* toggle = new SettingsSwitch;
    connect(toggle, &QAbstractButton::clicked, this, [toggle, &request, &granted] {
        // A click has already flipped the checkable switch. Putting the stored flag back means
        // only showGranted ever changes what it shows. For example, clicking the off switch of a
        // missing permission leaves it off and sends the request; the answer arrives later through
        // showGranted.
        toggle->setChecked(granted);
        if (!granted && request) request();
    });
    return toggle;
}

// A granted permission shows as a switch that is on and cannot be turned
// off: nothing here revokes one. Linux asks for neither.
void PermissionsStep::showGranted(bool microphone, bool speech) {
    microphoneGranted_ = microphone;
    speechGranted_ = speech;
    microphone_->setChecked(microphone);
    // Disabling a granted switch is what keeps it from being turned off.
    microphone_->setEnabled(!microphone);
    speech_->setChecked(speech);
    speech_->setEnabled(!speech);
    // Only both flags true gives the all-granted text; either one false keeps the request text.
    header_->setSubtitle(microphone && speech ? tr("Linux asks no permission for these: both are already granted")
                                              : tr("Ovara needs a few permissions to work"));
}

}  // namespace ovara::ui
