// Main thread.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

#include "UiTestSupport.h"
#include "linux/qt/QtApplicationProcess.h"
#include "ui/downloads/LanguageDownloadView.h"

namespace ovara::ui {
namespace {

// A window that turns its close event down and stays up.
class RefusesToClose final : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Qt's quit asks every window to close and gives up when one refuses; the
// download panel refuses its close event, and so may any window shown while
// a download runs. Quitting must end the event loop whatever they answer.
TEST(QuitWhileDownloading, QuitEndsTheEventLoopWhateverTheWindowsAnswer) {
    test::VirtualFrames clock;
    LanguageDownloadView panel{clock.frames, [] { return true; }};
    panel.present();
    RefusesToClose other;
    other.show();
    ASSERT_TRUE(panel.isVisible() && other.isVisible());

    qt::QtApplicationProcess process;
    QTimer::singleShot(0, [&process] { process.terminate(); });
    // Only a guard against a hang: a refused quit leaves the loop running,
    // and this ends it with another status.
    constexpr int kStillRunning = 7;
    QTimer::singleShot(5000, [] { QCoreApplication::exit(kStillRunning); });
    EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
}  // namespace ovara::ui
