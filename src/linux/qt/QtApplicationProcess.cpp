#include "linux/qt/QtApplicationProcess.h"

#include <QCoreApplication>
#include <QProcess>

#include "runtime/Log.h"

namespace ovara::qt {

void QtApplicationProcess::relaunch(RelaunchAnswer answer) {
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        answer(program.toStdString() + ": " + process.errorString().toStdString());
        return;
    }
    log::info(log::Category::app, "started a new instance of Ovara (process " + std::to_string(pid) + ")");
    answer(std::nullopt);
}

// exit(), not quit(): quit() asks every window to close first and gives up
// when one refuses (the download panel only hides itself).
void QtApplicationProcess::terminate() { QCoreApplication::exit(0); }

}  // namespace ovara::qt
