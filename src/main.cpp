/*
 * Creates the Qt application, the Linux application object, and a watcher that quits when a Unix
 * signal arrives, then runs the event loop. The delegate hears of the launch from a zero-delay
 * timer, so only once the loop is running. It hears of the end through aboutToQuit.
 */
#include <QApplication>
#include <QTimer>

#include "app/qt/LinuxApplication.h"
#include "platform/linux/UnixSignalWatcher.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ovara");
    QApplication::setOrganizationName("Ovara");
    QApplication::setApplicationVersion(OVARA_VERSION);
    // Closing windows never quits; quitting is an explicit action.
    QApplication::setQuitOnLastWindowClosed(false);

    ovara::linux_platform::LinuxApplication ovaraApp;
    ovara::linux_platform::UnixSignalWatcher signalWatcher([](int) { QApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [&ovaraApp] { ovaraApp.delegate().applicationWillTerminate(); });
    QTimer::singleShot(0, &app, [&ovaraApp] { ovaraApp.delegate().applicationDidFinishLaunching(); });

    return QApplication::exec();
}
