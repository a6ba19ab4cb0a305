#include <QApplication>

#include "platform/linux/QtMainQueue.h"
#include "platform/linux/UnixSignalWatcher.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ovara");
    QApplication::setOrganizationName("Ovara");
    QApplication::setQuitOnLastWindowClosed(false);

    ovara::linux_platform::QtMainQueue mainQueue;
    ovara::linux_platform::UnixSignalWatcher signalWatcher([](int) { QApplication::quit(); });

    return QApplication::exec();
}
