#include "linux/apertium/ApertiumProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include "runtime/Log.h"

extern char** environ;

namespace ovara::apertium {

void ChildProcess::terminate() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::optional<int> ChildProcess::wait() {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (r < 0) return std::nullopt;
    return status;
}

bool ChildProcess::hasExited() {
    if (pid_ <= 0) return true;
    pid_t r = ::waitpid(pid_, nullptr, WNOHANG);
    if (r == 0) return false;
    pid_ = -1;
    return true;
}

namespace {

std::pair<UniqueFd, UniqueFd> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

std::pair<UniqueFd, UniqueFd> makeSocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    }
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Spawns one program with the given standard input and output. Every other
// descriptor of ours is close-on-exec, so the child inherits only these.
ChildProcess spawnOne(const Argv& argv, int in, int out, const std::string& workingDirectory = {}) {
    if (argv.empty()) throw std::runtime_error("empty command");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // Children start with default signal handling, whatever ours is.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return ChildProcess(pid);
}

}  // namespace

SpawnedChain spawnChain(const std::vector<Argv>& commands) {
    if (commands.empty()) throw std::runtime_error("empty pipeline");
    SpawnedChain chain;
    auto [ourInput, firstIn] = makeSocketPair();
    auto [ourOutput, lastOut] = makeSocketPair();
    UniqueFd in = std::move(firstIn);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        bool last = i + 1 == commands.size();
        UniqueFd nextIn, out;
        if (last) {
            out = std::move(lastOut);
        } else {
            auto [r, w] = makePipe();
            nextIn = std::move(r);
            out = std::move(w);
        }
        chain.processes.push_back(spawnOne(commands[i], in.get(), out.get()));
        in = std::move(nextIn);
    }
    chain.input = std::move(ourInput);
    chain.output = std::move(ourOutput);
    return chain;
}

std::optional<std::string> runForOutput(const Argv& command, std::chrono::milliseconds timeout,
                                        const std::string& workingDirectory, std::stop_token stop) {
    try {
        auto [readEnd, writeEnd] = makePipe();
        UniqueFd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ChildProcess child = spawnOne(command, devNull.get(), writeEnd.get(), workingDirectory);
        writeEnd.reset();
        std::string output;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[4096];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || stop.stop_requested()) return std::nullopt;  // the child is killed on return
            pollfd p{readEnd.get(), POLLIN, 0};
            // Short slices so a stop request is seen soon.
            constexpr long kSliceMs = 50;
            int r = ::poll(&p, 1, static_cast<int>(stop.stop_possible() ? std::min(left.count(), kSliceMs) : left.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) continue;
            ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            output.append(buffer, static_cast<std::size_t>(n));
        }
        auto status = child.wait();
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
        return output;
    } catch (const std::exception& e) {
        log::warning(log::Category::translation, "cannot run " + command.front() + ": " + e.what());
        return std::nullopt;
    }
}

}  // namespace ovara::apertium
