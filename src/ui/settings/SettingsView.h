#pragma once

// Main thread. The settings panel's content: language, audio source,
// translation, recognition and hotkey sections, then the update and quit
// buttons. It keeps no settings of its own: every control shows and writes an
// AppState field, so the pill follows at once.

#include <QWidget>
#include <functional>

#include "runtime/Observable.h"
#include "ui/common/FrameDriver.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;

namespace ovara {
class AppState;
}

namespace ovara::ui {

class HotkeyRecorder;
class LanguageListSection;
class SettingsSwitch;

class SettingsView final : public QWidget {
public:
    static constexpr const char* kFooterLogoPath = ":/ovara/ovara-logo-footer-settings.svg";
    static constexpr int kFooterLogoHeight = 28;
    static constexpr double kFooterLogoOpacity = 0.12;

    // quit asks the application to end; QCoreApplication::quit when empty.
    SettingsView(AppState& state, FrameDriver& frames, std::function<void()> quit = {}, QWidget* parent = nullptr);

    // The controls, for tests and the panel's focus handling.
    QComboBox& sourceMenu() const { return *sourceMenu_; }
    QComboBox& targetMenu() const { return *targetMenu_; }
    QPushButton& swapButton() const { return *swapButton_; }
    SettingsSwitch& showSourceSwitch() const { return *showSourceSwitch_; }
    SettingsSwitch& fastTranslationSwitch() const { return *fastTranslationSwitch_; }
    SettingsSwitch* recognitionSwitch() const { return recognitionSwitch_; }  // none where recognition is built in
    QAbstractButton& audioSourceButton(int index) const;
    HotkeyRecorder& hotkeyRecorder() const { return *recorder_; }
    // Why the last recorded hotkey was not taken; hidden while there is nothing to say.
    QLabel& hotkeyMessage() const { return *hotkeyMessage_; }
    LanguageListSection& languageList() const { return *languageList_; }
    QPushButton& updatesButton() const { return *updatesButton_; }
    QPushButton& quitButton() const { return *quitButton_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* languageSection();
    QWidget* audioSourceSection();
    QWidget* translationSection();
    QWidget* recognitionSection();
    QWidget* hotkeySection();
    QWidget* footer();
    // A titled card with a switch that is off and disabled, and why.
    QWidget* unavailableSwitchSection(const QString& title, const QString& label, const QString& text,
                                      SettingsSwitch*& toggle);
    void sourcePicked(int index);
    void targetPicked(int index);
    void refreshIcons();

    AppState& state_;
    FrameDriver& frames_;
    MainQueue& queue_;
    std::function<void()> quit_;
    QComboBox* sourceMenu_ = nullptr;
    QComboBox* targetMenu_ = nullptr;
    QPushButton* swapButton_ = nullptr;
    SettingsSwitch* showSourceSwitch_ = nullptr;
    SettingsSwitch* fastTranslationSwitch_ = nullptr;
    SettingsSwitch* recognitionSwitch_ = nullptr;
    QWidget* audioSourceGroup_ = nullptr;
    HotkeyRecorder* recorder_ = nullptr;
    QLabel* hotkeyMessage_ = nullptr;
    LanguageListSection* languageList_ = nullptr;
    QPushButton* updatesButton_ = nullptr;
    QPushButton* quitButton_ = nullptr;
};

}  // namespace ovara::ui
