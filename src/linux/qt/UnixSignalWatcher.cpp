#include "linux/qt/UnixSignalWatcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovara::qt {

namespace {
int signalFds[2] = {-1, -1};  // written only by the handler, set up once

void handleSignal(int signo) {
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] auto written = ::write(signalFds[0], &byte, 1);
}
}  // namespace

UnixSignalWatcher::UnixSignalWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    if (signalFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(signalFds[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(signalFds[1], &byte, 1) == 1 && onSignal_) onSignal_(static_cast<unsigned char>(byte));
    });
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

}  // namespace ovara::qt
