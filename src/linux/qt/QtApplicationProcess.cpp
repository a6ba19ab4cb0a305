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

void QtApplicationProcess::terminate() { QCoreApplication::quit(); }

}  // namespace ovara::qt
