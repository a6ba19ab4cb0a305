#include "main/DisplayLossExit.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/Log.h"

namespace ovara {

namespace {

// The one guard of the program, for the process-wide hooks below (an atexit
// handler and a message handler take no context).
std::atomic<DisplayLossExit*> active{nullptr};
QtMessageHandler previousHandler = nullptr;

// Qt says the same as we do in its own words; one line is enough.
void messageFilter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("The X11 connection broke"))) return;
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

DisplayLossExit::DisplayLossExit() {
    active.store(this);
    previousHandler = qInstallMessageHandler(messageFilter);
}

DisplayLossExit::~DisplayLossExit() {
    qInstallMessageHandler(previousHandler);
    active.store(nullptr);
}

void DisplayLossExit::arm() {
    static const bool registered = std::atexit(&DisplayLossExit::atExit) == 0;
    (void)registered;
}

void DisplayLossExit::displayLost() {
    told_ = true;
    say();
    QCoreApplication::exit(1);
}

bool DisplayLossExit::lost() const {
    if (told_) return true;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection()) != 0;
}

void DisplayLossExit::say() {
    if (said_) return;
    said_ = true;
    log::critical(log::Category::app, "the X display went away: Ovara quits");
}

void DisplayLossExit::finish() {
    say();
    std::fflush(nullptr);
    ::_exit(1);
}

void DisplayLossExit::atExit() {
    DisplayLossExit* self = active.load();
    if (!self) return;  // main has returned: an ordinary end
    if (std::this_thread::get_id() != self->mainThread_) {
        // No thread of ours exits; whoever did, the main thread is still running: end before statics go.
        std::fflush(nullptr);
        ::_exit(1);
    }
    if (self->tearingDown_) self->finish();  // main is taking the application down already
    if (!self->lost()) return;               // not the display: exit as asked
    self->tearingDown_ = true;
    self->say();
    if (auto tearDown = std::exchange(self->tearDown_, nullptr)) tearDown();
    self->finish();
}

}  // namespace ovara
