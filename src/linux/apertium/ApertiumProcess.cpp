// Any thread; StopSignal is raised from the thread that requests the stop.
#include "linux/apertium/ApertiumProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include "runtime/Log.h"

// Handed to posix_spawnp below, so each child starts with this process's current environment.
extern char** environ;

namespace ovara::apertium {

void ChildProcess::kill() {
    // A pid of 0 or less means never spawned or already reaped, so no signal is sent. pid_ is
    // kept, so terminate, wait or hasExited can still reap the process.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

void ChildProcess::terminate() {
    if (pid_ <= 0) return;
    kill();
    // Blocks until the killed child is reaped, retrying when a signal interrupts waitpid. Clearing
    // pid_ afterwards makes a second call, a move-assignment or the destructor do nothing.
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
    // pid_ is cleared even when waitpid fails, so the object never tries to reap that pid again.
    // The status returned is raw and is decoded with WIFEXITED/WEXITSTATUS by the caller.
    pid_ = -1;
    if (r < 0) return std::nullopt;
    return status;
}

bool ChildProcess::hasExited() {
    if (pid_ <= 0) return true;
    pid_t r = ::waitpid(pid_, nullptr, WNOHANG);
    // With WNOHANG, 0 means still running. A pid or an error both count as ended and clear pid_.
    if (r == 0) return false;
    pid_ = -1;
    return true;
}

StopSignal::StopSignal(std::stop_token stop) {
    // A token that can never stop leaves fd_ at -1. poll ignores negative descriptors, so waits
    // that include it behave as if it were absent.
    if (!stop.stop_possible()) return;
    fd_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd_.valid()) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    // Registering the callback on a token already stopped runs Raise at once, so the descriptor is
    // readable before the first poll.
    raise_.emplace(stop, Raise{fd_.get()});
}

void SpawnedChain::kill() {
    for (auto& process : processes) process.kill();
}

// Adding 1 to the eventfd counter makes it readable to poll. The result is dropped because a
// noexcept callback has nowhere to report it.
void StopSignal::Raise::operator()() const noexcept { (void)::eventfd_write(fd, 1); }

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
    // dup2 clears close-on-exec on the copies, so the child keeps its standard input and output
    // while the originals close at exec.
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // Children start with default signal handling, whatever ours is.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Resets SIGPIPE to its default in the child, since an ignored disposition in this process
    // would otherwise survive exec.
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
    // posix_spawnp searches PATH for args[0]. It returns an error number as rc rather than setting
    // errno.
    int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return ChildProcess(pid);
}

}  // namespace

SpawnedChain spawnChain(const std::vector<Argv>& commands, std::stop_token stop) {
    if (commands.empty()) throw std::runtime_error("empty pipeline");
    SpawnedChain chain;
    auto [ourInput, firstIn] = makeSocketPair();
    auto [ourOutput, lastOut] = makeSocketPair();
    // `in` is the read end for the program about to start. With three commands: the first reads
    // firstIn and writes pipe A, the second reads A and writes pipe B, and the third reads B and
    // writes lastOut. After each spawn our copies of in and out are dropped, so an end of file
    // passes down the chain.
    UniqueFd in = std::move(firstIn);
    try {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // A long chain on a busy machine takes a while to start.
            if (stop.stop_requested()) throw std::runtime_error("the start was given up");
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
    } catch (...) {
        // Programs are only signalled here. Unwinding destroys chain, whose ChildProcess
        // destructors reap them.
        chain.kill();
        throw;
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
        StopSignal stopped(stop);
        ChildProcess child = spawnOne(command, devNull.get(), writeEnd.get(), workingDirectory);
        // Only the child keeps the write end now, so read returns 0 once it closes its output or
        // exits.
        writeEnd.reset();
        std::string output;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[4096];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || stop.stop_requested()) return std::nullopt;  // the child is killed on return
            pollfd fds[2] = {{readEnd.get(), POLLIN, 0}, {stopped.fd(), POLLIN, 0}};
            int r = ::poll(fds, 2, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            // A timeout, or a wake from the stop descriptor alone, returns to the deadline and
            // stop check at the top.
            if (r <= 0 || !(fds[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            output.append(buffer, static_cast<std::size_t>(n));
        }
        auto status = child.wait();
        // Death by a signal or any nonzero exit code counts as failure.
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
        return output;
    } catch (const std::exception& e) {
        log::warning(log::Category::translation, "cannot run " + command.front() + ": " + e.what());
        return std::nullopt;
    }
}

}  // namespace ovara::apertium
