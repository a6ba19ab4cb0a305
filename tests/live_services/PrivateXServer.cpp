/*
 * Starts Xvfb as a child process and learns which display it chose. The child gets the write end
 * of a pipe as its fd 3, writes its display number there, and the name is read from the read end.
 * kill() ends the child with SIGKILL at once and clears pid_, so the destructor then does nothing.
 * Otherwise the destructor asks with SIGTERM and falls back to SIGKILL after five seconds. Each
 * ending waits for the child, so no zombie is left behind.
 */
#include "live_services/PrivateXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/DisplayFd.h"

extern char** environ;

namespace ovara::testing {

namespace {

// Owns both ends of the pipe and closes whichever are still open on every return path of the
// constructor, the early failures included.
struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0) close(fd);
        }
    }
};

// Waits for the child to end, up to the timeout; true when it did.
bool reap(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs; any other result (its pid,
        // or -1 on error) ends the wait.
        if (waitpid(pid, &status, WNOHANG) != 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

PrivateXServer::PrivateXServer(const std::string& screen) {
    Pipe pipe;
    // O_CLOEXEC keeps both ends out of Xvfb, except the copy dup2'd onto fd 3, which does not
    // carry the flag.
    if (pipe2(pipe.fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The display number comes back on fd 3 of the server.
    posix_spawn_file_actions_adddup2(&actions, pipe.fds[1], 3);
    // Xvfb's output goes to /dev/null so it does not mix with the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                                     "-noreset"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        return;
    }
    // The parent closes its write end, so that the read sees end-of-file if Xvfb exits without
    // writing, instead of blocking for ever.
    close(pipe.fds[1]);
    pipe.fds[1] = -1;

    name_ = readDisplayName(pipe.fds[0]);
}

void PrivateXServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // After SIGKILL the child is reaped, so the process is gone by the time pid_ is cleared.
    reap(pid_, std::chrono::seconds(5));
    pid_ = -1;
}

PrivateXServer::~PrivateXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Gives Xvfb five seconds to exit on SIGTERM before it is killed outright.
    if (!reap(pid_, std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        reap(pid_, std::chrono::seconds(5));
    }
}

}  // namespace ovara::testing
