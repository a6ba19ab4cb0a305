#pragma once

// Main thread. The first two onboarding steps: what Ovara does and how to
// reach it, then the two permissions listening needs.

#include <QWidget>
#include <functional>

#include "runtime/MainQueue.h"

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace ovara {
class AppState;
}

namespace ovara::ui {

class CardRow;
class StepHeader;

// The frame every step shares: 32 points at the sides, the header with its
// paddings, then the step's rows. Returns the layout the rows go into.
// `rowsFill`: the rows take the height left instead of a spacer below them.
QVBoxLayout* stepFrame(QWidget& step, StepHeader* header, int headerBottom, bool rowsFill = false);

class WelcomeStep final : public QWidget {
public:
    WelcomeStep(AppState& state, MainQueue& queue, QWidget* parent = nullptr);
    // The shortcut card; its title follows the hotkey.
    const CardRow& shortcutRow() const { return *shortcut_; }

private:
    CardRow* shortcut_ = nullptr;
};

class PermissionsStep final : public QWidget {
public:
    struct Actions {
        std::function<void()> requestMicrophone;
        std::function<void()> requestSpeech;
        std::function<void()> openSoundSettings;
    };

    // Without an openSoundSettings action "Open Settings" is disabled and says why.
    PermissionsStep(Actions actions, QWidget* parent = nullptr);
    // The switches always show these flags, whatever was clicked; granted
    // ones cannot be switched.
    void showGranted(bool microphone, bool speech);
    const StepHeader& header() const { return *header_; }

    QAbstractButton& microphoneSwitch() const { return *microphone_; }
    QAbstractButton& speechSwitch() const { return *speech_; }
    QPushButton& openSettingsButton() const { return *openSettings_; }

private:
    QAbstractButton* permissionSwitch(const std::function<void()>& request, const bool& granted);

    Actions actions_;
    StepHeader* header_ = nullptr;
    bool microphoneGranted_ = false;
    bool speechGranted_ = false;
    QAbstractButton* microphone_ = nullptr;
    QAbstractButton* speech_ = nullptr;
    QPushButton* openSettings_ = nullptr;
};

}  // namespace ovara::ui
