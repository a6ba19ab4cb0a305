// Main thread.
#include "live_overlay/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ovara::testing {

namespace {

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

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::string& display, std::optional<int> reportFd) {
    std::vector<std::string> env = environmentWith(display);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (reportFd) posix_spawn_file_actions_adddup2(&actions, *reportFd, 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto args = pointers(argv);
    auto envp = pointers(env);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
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
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(limit.count()));
            close(fd);
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    if (!status_) return std::nullopt;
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
    return status && *status == 0;
}

}  // namespace ovara::testing
