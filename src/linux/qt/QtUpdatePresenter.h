#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/Localizer.h"
#include "linux/net/AppcastUpdater.h"

namespace ovara::qt {

// Update checks answered with small Qt message boxes. They are not modal to
// any window and end the update cycle when closed.
class QtUpdatePresenter final : public net::UpdatePresenter {
public:
    explicit QtUpdatePresenter(const Localizer& localizer);
    ~QtUpdatePresenter() override;

    void showUpdateAvailable(const net::AppcastItem& update, const std::string& currentVersion,
                             std::function<void()> dismissed) override;
    void showUpToDate(const std::string& currentVersion, std::function<void()> dismissed) override;
    void showUpdatesNotConfigured(std::function<void()> dismissed) override;
    void showCheckFailed(const std::string& reason, std::function<void()> dismissed) override;

    // The box on screen, if any (for tests).
    QWidget* currentBox() const { return box_; }

private:
    void showInformation(const std::string& title, const std::string& text, std::function<void()> dismissed,
                         bool warning);

    const Localizer& localizer_;
    QPointer<QWidget> box_;
};

// The application's updater: an appcast updater reading its feed from the
// preferences and answering through Qt message boxes.
SoftwareUpdaterFactory appcastUpdaterFactory(MainQueue& mainQueue, const PreferencesStore& preferences,
                                             const Localizer& localizer, std::string currentVersion);

}  // namespace ovara::qt
