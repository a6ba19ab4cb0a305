/*
 * Shows update-check results as non-modal, always-on-top message boxes that delete themselves when
 * closed. Each show method builds a box, connects its finished signal to the dismissed callback,
 * records the box in box_ and opens it. box_ is a guarded pointer, so it becomes null once Qt
 * deletes the box. The factory at the end captures the queue and localizer by reference and the
 * feed settings by value, and makes a new presenter for every updater it creates.
 */
#include "linux/qt/QtUpdatePresenter.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace ovara::qt {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

QtUpdatePresenter::QtUpdatePresenter(const Localizer& localizer) : localizer_(localizer) {}

QtUpdatePresenter::~QtUpdatePresenter() {
    // box_ is null once a box has deleted itself on close, so only a box still open is deleted
    // here.
    if (box_) delete box_.data();
}

void QtUpdatePresenter::showUpdateAvailable(const net::AppcastItem& update, const std::string& currentVersion,
                                            std::function<void()> dismissed) {
    auto* box = new QMessageBox(QMessageBox::Information, q(localizer_.text("Software Update")),
                                q(localizer_.text("A new version of Ovara is available!")));
    box->setInformativeText(q(localizer_.format("Ovara %@ is now available—you have %@.", update.displayVersion,
                                                currentVersion)));
    QPushButton* open = nullptr;
    // Without a download page there is nothing to open: open stays null and only Later is offered.
    if (!update.downloadPage.empty()) {
        open = box->addButton(q(localizer_.text("Open Download Page")), QMessageBox::AcceptRole);
    }
    box->addButton(q(localizer_.text("Later")), QMessageBox::RejectRole);
    const QUrl page(q(update.downloadPage));
    // The box is the connection's context, so the connection ends with it; clickedButton tells the
    // open button apart from Later or any other way of closing.
    QObject::connect(box, &QMessageBox::finished, box, [box, open, page, dismissed] {
        if (open && box->clickedButton() == open) QDesktopServices::openUrl(page);
        if (dismissed) dismissed();
    });
    // Deleting on close frees the box when it is dismissed, which also clears box_.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // box_ tracks only the newest box; an earlier one still on screen stays open.
    box_ = box;
    // open() shows the box and returns at once; the answer arrives through finished.
    box->open();
}

void QtUpdatePresenter::showUpToDate(const std::string& currentVersion, std::function<void()> dismissed) {
    showInformation(localizer_.text("You’re up-to-date!"),
                    localizer_.format("Ovara %@ is currently the newest version available.", currentVersion),
                    std::move(dismissed), false);
}

void QtUpdatePresenter::showUpdatesNotConfigured(std::function<void()> dismissed) {
    // Nothing was checked, so nothing is claimed about being current.
    showInformation(localizer_.text("Update checks are not set up"),
                    localizer_.text("This copy of Ovara has no update feed, so it cannot look for new versions "
                                    "itself. It gets its updates from where it was installed, such as your "
                                    "system’s package manager."),
                    std::move(dismissed), false);
}

void QtUpdatePresenter::showCheckFailed(const std::string& reason, std::function<void()> dismissed) {
    // The failure reason follows the fixed text after a blank line.
    showInformation(localizer_.text("Update Error!"),
                    localizer_.text("An error occurred in retrieving update information. Please try again later.") +
                        "\n\n" + reason,
                    std::move(dismissed), true);
}

void QtUpdatePresenter::showInformation(const std::string& title, const std::string& text,
                                        std::function<void()> dismissed, bool warning) {
    // The warning flag picks the warning icon; of the callers here, only a failed check sets it.
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
                                q(localizer_.text("Software Update")), q(title), QMessageBox::Ok);
    box->setInformativeText(q(text));
    QObject::connect(box, &QMessageBox::finished, box, [dismissed] {
        if (dismissed) dismissed();
    });
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box_ = box;
    box->open();
}

SoftwareUpdaterFactory appcastUpdaterFactory(MainQueue& mainQueue, const PreferencesStore& preferences,
                                             const Localizer& localizer, std::string currentVersion) {
    // Settings are read from the preferences once, when the factory is made, and copied into each
    // updater; mainQueue and localizer are held by reference and must outlive every updater made.
    return [&mainQueue, &localizer, settings = net::AppcastUpdater::settings(preferences, std::move(currentVersion))](
               bool startUpdater, SoftwareUpdaterDelegate* delegate) {
        return std::make_unique<net::AppcastUpdater>(mainQueue, settings, std::make_unique<QtUpdatePresenter>(localizer),
                                                startUpdater, delegate);
    };
}

}  // namespace ovara::qt
