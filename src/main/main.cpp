// Main thread: program entry.
#include <utility>

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "main/LinuxApplication.h"
#include "main/X11Session.h"
#include "runtime/Log.h"
#include "linux/qt/QtLogSink.h"
#include "linux/qt/UnixSignalWatcher.h"

int main(int argc, char** argv) {
    // Without a display the toolkit would abort with its own advice; say what is missing instead.
    if (!ovara::x11DisplayReachable()) {
        ovara::log::critical(ovara::log::Category::app, "no X display: Ovara needs an X11 session");
        return 1;
    }
    // The overlay and the hotkeys are X11's, also under XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    // Our windows are small and repaint a few dozen pixels at a time; plain
    // image uploads cost less there than shared-memory segments.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName("Ovara");
    QApplication::setOrganizationName("Ovara");
    QApplication::setApplicationVersion(OVARA_VERSION);
    // Ties the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName("io.github.ovara.Ovara");
    QApplication::setWindowIcon(QIcon::fromTheme("io.github.ovara.Ovara"));
    // Closing windows never quits; quitting is an explicit action.
    QApplication::setQuitOnLastWindowClosed(false);

    ovara::qt::QtLogSink logSink;
    ovara::LinuxApplicationOptions options;
    options.windows = true;
    ovara::LinuxApplication ovaraApp(std::move(options));
    ovara::qt::UnixSignalWatcher signalWatcher([](int) { QApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&ovaraApp] { ovaraApp.applicationWillTerminate(); });
    QTimer::singleShot(0, &app, [&ovaraApp] { ovaraApp.applicationDidFinishLaunching(); });

    return QApplication::exec();
}
