#include "main/DisplayLossExit.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>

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

// Exit handlers are few in a process; the kinds of window of a run are fewer still.
constexpr int kMostRegistrations = 32;
// Long enough for a new window's first paint.
constexpr int kArmAfterShowMs = 1000;

}  // namespace

// Arms again after a window is shown for the first time.
class DisplayLossExit::WindowWatcher final : public QObject {
public:
    explicit WindowWatcher(DisplayLossExit& owner) : owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWindowType() && seen_.insert(watched).second) {
            QTimer::singleShot(kArmAfterShowMs, this, [this] { owner_.arm(); });
        }
        return false;
    }

private:
    DisplayLossExit& owner_;
    std::set<const QObject*> seen_;
};

DisplayLossExit::DisplayLossExit() {
    active.store(this);
    previousHandler = qInstallMessageHandler(messageFilter);
}

DisplayLossExit::~DisplayLossExit() {
    if (windows_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(windows_.get());
    windows_.reset();
    qInstallMessageHandler(previousHandler);
    active.store(nullptr);
}

void DisplayLossExit::arm() {
    // The handler does its work once: a later registration runs first and
    // ends the process, or returns and leaves the earlier ones nothing to do.
    if (registrations_ < kMostRegistrations && std::atexit(&DisplayLossExit::atExit) == 0) ++registrations_;
    if (!windows_ && QCoreApplication::instance()) {
        windows_ = std::make_unique<WindowWatcher>(*this);
        QCoreApplication::instance()->installEventFilter(windows_.get());
    }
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
