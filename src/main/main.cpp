#include <QApplication>
#include <QTimer>

#include "main/LinuxApplication.h"
#include "linux/qt/QtLogSink.h"
#include "linux/qt/UnixSignalWatcher.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ovara");
    QApplication::setOrganizationName("Ovara");
    QApplication::setApplicationVersion(OVARA_VERSION);
    // Closing windows never quits; quitting is an explicit action.
    QApplication::setQuitOnLastWindowClosed(false);

    ovara::qt::QtLogSink logSink;
    ovara::LinuxApplication ovaraApp;
    ovara::qt::UnixSignalWatcher signalWatcher([](int) { QApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [&ovaraApp] { ovaraApp.delegate().applicationWillTerminate(); });
    QTimer::singleShot(0, &app, [&ovaraApp] { ovaraApp.delegate().applicationDidFinishLaunching(); });

    return QApplication::exec();
}
