// Main thread.
#include "live_overlay/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ovara::testing {

namespace {

// Copies the current environment. When `display` is not empty, every existing DISPLAY= entry is
// dropped and "DISPLAY=" + display is appended last, so ":99" gives exactly one "DISPLAY=:99".
std::vector<std::string> environmentWith(const std::string& display) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (!display.empty() && entry.rfind("DISPLAY=", 0) == 0) continue;
        out.push_back(std::move(entry));
    }
    if (!display.empty()) out.push_back("DISPLAY=" + display);
    return out;
}

// The pointers point into `strings`, which must outlive them and must not grow. The trailing null
// ends the array, as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::string& display, std::optional<int> reportFd) {
    std::vector<std::string> env = environmentWith(display);
    auto args = pointers(argv);
    auto envp = pointers(env);
    // Taken before the fork, so the child can tell whether its parent died before the death signal
    // was armed.
    const pid_t parent = getpid();
    // fork, not posix_spawn: the child asks to die with the test, so a test
    // that crashes or times out leaves no servers behind. Only
    // async-signal-safe calls until exec.
    pid_ = fork();
    if (pid_ != 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that ended before prctl would never send the signal, so the child quits at once.
    if (getppid() != parent) _exit(127);
    if (reportFd) {
        if (*reportFd == 3) {
            // fd 3 is already the report fd: this only clears close-on-exec so it survives exec.
            // The dup2 copy below starts without that flag.
            fcntl(3, F_SETFD, 0);
        } else {
            dup2(*reportFd, 3);
        }
    }
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    // An fd below 3 is now one of the standard streams, so it stays open.
    if (null > 3 || (null == 3 && !reportFd)) close(null);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
    // status_ is set once the child is reaped, and later calls use it instead of waitpid.
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return !status_;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    if (!status_) {
        // A pidfd turns readable when the child ends: no polling loop.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        // If pidfd_open fails, there is no wait: a single non-blocking check follows.
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(limit.count()));
            close(fd);
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    if (!status_) return std::nullopt;
    // A child killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
}

void ChildProcess::stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    if (wait(std::chrono::seconds(5))) return;
    kill(pid_, SIGKILL);
    wait(std::chrono::seconds(5));
}

bool ChildProcess::run(std::vector<std::string> argv, const std::string& display, std::chrono::milliseconds limit) {
    ChildProcess child(std::move(argv), display);
    const std::optional<int> status = child.wait(limit);
    // A timeout gives no status and so false. The child's destructor then stops it.
    return status && *status == 0;
}

}  // namespace ovara::testing
