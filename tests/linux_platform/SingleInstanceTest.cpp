/*
 * Checks the one-instance lock and its socket: one lock per display however its name is spelled,
 * and which folder may hold it. It also checks how the request server treats connections (how many
 * are open at once, idle closing, failed accepts, stray input), the answer protocol's lines, and
 * how a later start waits for and reports its answer. ListeningInstance claims a SingleInstance
 * and serves it on a VirtualMainQueue, handing each request to carryOutRequest with RequestActions
 * backed by FakeSession, which holds settled-waiters while a start is under way. Client plays a
 * raw peer on the socket. SameThreadWaiting runs sendRequest on the main thread, turning the event
 * loop and the virtual clock while it polls; where the sender blocks, it runs through std::async
 * while the main thread spins events.
 */
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/instance/RequestClient.h"
#include "linux/instance/RequestProtocol.h"
#include "linux/instance/SingleInstance.h"
#include "main/CommandLine.h"
#include "main/RequestHandling.h"
#include "runtime/VirtualMainQueue.h"
#include "support/LogRecorder.h"
#include "support/OpenFileLimit.h"
#include "support/ScratchFolder.h"

using namespace ovara;
using namespace ovara::instance;

namespace {

// The request word and the argument as typed; failure messages quote the second, as in "did not
// answer '--toggle'".
const Request kToggle{"toggle", "--toggle"};

// QCoreApplication keeps a reference to argc and the argv array, so both live for the whole run
// rather than on a test's stack.
int argc = 1;
char name[] = "ovara_linux_platform_tests";
char* argv[] = {name, nullptr};

// Runs the event loop until `done`, or at most five seconds (a hang guard only).
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Checked once more after the loop, so a condition met just as the five seconds ran out still
    // counts.
    return done();
}

QString folderFor(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A socket's path is limited to 107 bytes: the scratch folder's long name would not do.
struct ShortFolder {
    std::string path = [] {
        std::string pattern = "/tmp/ovara-si-XXXXXX";
        // mkdtemp fills in the XXXXXX in place; on failure the path is empty, which tests check
        // before using it.
        return std::string(mkdtemp(pattern.data()) ? pattern : "");
    }();
    ~ShortFolder() { std::filesystem::remove_all(path); }
};

// A later start as a stranger might make it: raw, non-blocking, saying what it likes.
struct Client {
    // Non-blocking, so send and recv never stall the main thread, which must keep turning the
    // event loop for the server living on it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    bool connected = false;

    explicit Client(const QString& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string local = path.toStdString();
        // sun_path holds 108 bytes; copying at most 107 keeps the zero from address{} as
        // terminator, and a longer path would be cut.
        local.copy(address.sun_path, sizeof(address.sun_path) - 1);
        // False when the socket could not be made or nobody listens at the path.
        connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() {
        if (fd >= 0) ::close(fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of a SIGPIPE that
    // would end the test process; the result is not checked.
    void say(const std::string& text) const { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
    // Whether Ovara has read all it was sent.
    bool takenIn() const {
        int unread = -1;
        // SIOCOUTQ gives the bytes still queued on this end; a failing ioctl counts as not taken
        // in.
        return ::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
    }
    // Sends no more but still reads, as `socat` does at the end of its input.
    void doneSaying() const { ::shutdown(fd, SHUT_WR); }
    // Gives up as a later start does: sends and takes in no more, and reads
    // what had come before.
    void shutBothWays() const { ::shutdown(fd, SHUT_RDWR); }
    // Gives up and goes.
    void hangUp() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // What came back: nothing yet, what came, or "" once Ovara closed the connection.
    std::optional<std::string> heard() const {
        char buffer[256];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // -1 covers "nothing there yet" on a non-blocking socket as well as other errors; a read
        // of 0 bytes is the peer's close and becomes "".
        if (got < 0) return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(got));
    }
    // The answer (line end included) once it came: the first line that is
    // neither a keep-alive nor "taken"; "" once Ovara closed without one.
    std::optional<std::string> answer() const {
        for (const auto& line : lines()) {
            // Each answer comes back with its "\n" so it compares directly with answerLine's form.
            if (line != kWaitingLine && line != kTakenLine) return line + "\n";
        }
        // With no answer line but a close seen, "" tells "closed without an answer" from "nothing
        // yet".
        if (closed) return "";
        return std::nullopt;
    }
    // Whether Ovara said it took the request on.
    bool taken() const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), kTakenLine) != all.end();
    }
    // The whole lines heard so far.
    std::vector<std::string> lines() const {
        // recv consumes what it reads, so all of it is kept in transcript; an empty read marks the
        // close and stops the drain.
        while (const auto more = heard()) {
            if (more->empty()) {
                closed = true;
                break;
            }
            transcript += *more;
        }
        std::vector<std::string> all;
        // Only lines ended by '\n' are given; a trailing part stays in transcript for a later
        // call, so "waiting\nta" yields {"waiting"}.
        for (std::size_t start = 0, end; (end = transcript.find('\n', start)) != std::string::npos; start = end + 1) {
            all.push_back(transcript.substr(start, end - start));
        }
        return all;
    }

    // Mutable so const callers such as answer() and taken() can keep adding to it; every call
    // re-splits the whole of it, so earlier lines come back each time.
    mutable std::string transcript;
    mutable bool closed = false;
};

std::size_t openFiles() {
    // Counts this process's descriptors from /proc/self/fd; the tests use only differences between
    // two counts.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// Lets the event loop run a little (for what must not happen).
void settle() {
    // Up to about 100 ms of event processing, enough to show that something did not happen.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::size_t linesSaying(const std::vector<std::string>& lines, const std::string& text) {
    // A line counts when it contains the text anywhere, not only when equal to it.
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

// A variable of the environment set (or unset) while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is saved before the change so the destructor can put it back, or unset the
        // variable if it had none.
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (saved_) setenv(name_, saved_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; callers pass string literals.
    const char* name_;
    std::optional<std::string> saved_;
};

// Qt's own warnings while it lives, from any thread.
class QtMessages {
public:
    // The handler is a plain function, so the count is a static atomic reachable from it and from
    // any thread; it is zeroed on install so seen() counts only this object's lifetime.
    QtMessages() : previous_(qInstallMessageHandler(&QtMessages::note)) { count() = 0; }
    ~QtMessages() { qInstallMessageHandler(previous_); }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;
    int seen() const { return count(); }

private:
    static std::atomic<int>& count() {
        static std::atomic<int> messages{0};
        return messages;
    }
    // Messages are only counted and not passed to the previous handler.
    static void note(QtMsgType, const QMessageLogContext&, const QString&) { ++count(); }
    QtMessageHandler previous_;
};

// Serves `instance`, noting each request and carrying it out.
void serveNoting(SingleInstance& instance, VirtualMainQueue& queue, std::vector<std::string>& requests) {
    instance.serve(queue, [&requests](const std::string& request, RequestServer::Reply reply) {
        // Noted in the order they reach the handler; a nullopt reply reports success, answered as
        // "ok".
        requests.push_back(request);
        reply(std::nullopt);
    });
}

// The session as requests see it, on the virtual clock: a start takes
// `startTakes` (none: done at once), then listens or fails with
// `startFailure`; what it did is noted.
struct FakeSession {
    explicit FakeSession(VirtualMainQueue& clock) : queue(clock) {}

    void toggle() {
        if (starting) {
            did.emplace_back("ignored");  // as a second press of the hotkey
        } else if (listening) {
            listening = false;
            did.emplace_back("stop");
        } else {
            did.emplace_back("start");
            // With no start time the start ends inside the call, so a settled-waiter given
            // afterwards runs at once.
            if (startTakes == Duration::zero()) {
                listening = !startFailure;
                return;
            }
            starting = true;
            // The start ends on the virtual clock after startTakes, then runs the waiters held
            // meanwhile.
            queue.postAfter(startTakes, [this] {
                starting = false;
                listening = !startFailure;
                runSettled();
            });
        }
    }
    void whenSettled(std::function<void()> then) {
        settledWaiters.push_back(std::move(then));
        runSettled();
    }
    void runSettled() {
        // Waiters run in the order given and the drain stops as soon as one of them starts
        // something, leaving the rest queued.
        while (!starting && !settledWaiters.empty()) {
            // Taken off the front before it runs, so a waiter that calls whenSettled sees a list
            // without itself.
            const auto next = std::move(settledWaiters.front());
            settledWaiters.erase(settledWaiters.begin());
            next();
        }
    }

    VirtualMainQueue& queue;
    Duration startTakes = Duration::zero();
    std::optional<std::string> startFailure;
    bool starting = false;
    bool listening = false;
    // False while onboarding shows.
    bool shown = true;
    std::vector<std::string> did;
    std::vector<std::function<void()>> settledWaiters;
};

// A running Ovara's side of the socket: claimed (so listening), carrying
// requests out on a virtual clock as Ovara does once served, noting each.
struct ListeningInstance {
    explicit ListeningInstance(RequestLimits limits = {}, bool serveNow = true) : limits(limits) {
        // The claim must come out first; with serveNow false a test can connect before serving,
        // since the claim alone already listens.
        EXPECT_EQ(running.claim(), SingleInstance::Claim::first);
        if (serveNow) serve();
    }
    // carryOutRequest answers through reply, which this lambda passes on untouched, so the
    // answer's timing is the real one.
    void serve() {
        running.serve(
            queue,
            [this](const std::string& request, RequestServer::Reply reply) {
                requests.push_back(request);
                if (whileRunning) whileRunning(request);
                carryOutRequest(request, actions, std::move(reply));
            },
            limits);
    }
    QString socketPath() const { return running.socketPath(); }

    // Members are built in this order: the app, then the folder the lock needs, then the queue the
    // session and server use; they are destroyed in reverse, so the server goes before its queue
    // and app.
    QCoreApplication app{argc, argv};
    const ShortFolder scratch;
    VirtualMainQueue queue;
    SingleInstance running{QString::fromStdString(scratch.path), ":0"};
    RequestLimits limits;
    std::vector<std::string> requests;
    std::vector<AudioSource> sources;
    FakeSession session{queue};
    RequestActions actions{
        .whenSettled = [this](std::function<void()> then) { session.whenSettled(std::move(then)); },
        .sessionShown = [this] { return session.shown; },
        .whyNotListening = [this]() -> std::optional<std::string> {
            // Order of reasons: listening is success; a start still under way comes next;
            // otherwise the start's failure, or a plain "not listening".
            if (session.listening) return std::nullopt;
            if (session.starting) return "still starting";
            return session.startFailure.value_or("not listening");
        },
        .toggle = [this] { session.toggle(); },
        .chooseSource = [this](AudioSource source) {
            sources.push_back(source);
            // Noted in did as well, so a source change shows its place among toggles.
            session.did.push_back("source " + std::string(audio_source::rawValue(source)));
        }};
    // Called with each request just before it is carried out; tests use it to look at the socket
    // then, or to make the later start hang.
    std::function<void(const std::string&)> whileRunning;
};

// What came back to `client`, once it came (or a hang guard's nullopt).
std::optional<std::string> answerTo(const Client& client) {
    // answer() keeps what it read in the transcript, so the second call sees the same lines.
    spinUntil([&] { return client.answer().has_value(); });
    return client.answer();
}

// A later start waiting in the running Ovara's own thread, on its virtual
// clock: while it waits, that Ovara's event loop turns and its clock moves on
// in small steps. Once `hung`, that Ovara's main thread does nothing more and
// only the later start's time passes; its wait then runs out at once,
// without a look at the socket, as when a line came just as it ran out.
struct SameThreadWaiting {
    explicit SameThreadWaiting(ListeningInstance& instance) : running(instance) {}

    // The running instance's virtual time plus what was credited while hung, so the later start's
    // clock can run on while the main thread's stays put.
    TimePoint now() const { return running.queue.now() + hungFor; }
    Waiting waiting() {
        return Waiting{.now = [this] { return now(); },
                       .ready = [this](int fd, short events, TimePoint until) {
                           // Each pass turns the event loop once, so the server on this same
                           // thread can accept, read and reply, then polls the descriptor without
                           // blocking.
                           while (true) {
                               QCoreApplication::processEvents();
                               if (hung) {
                                   // Hung: the whole rest of the wait is credited at once and the
                                   // wait reports nothing ready; with 10 s left, hungFor grows by
                                   // 10 s and the main clock does not move.
                                   hungFor += std::max(until - now(), Duration::zero());
                                   return false;
                               }
                               pollfd entry{fd, events, 0};
                               if (::poll(&entry, 1, 0) > 0) return true;
                               if (now() >= until) return false;
                               // Steps of at most 100 ms keep keep-alive and start-ending timers
                               // firing in their order; 2 s left to wait takes 20 steps.
                               running.queue.advance(std::min<Duration>(std::chrono::milliseconds(100), until - now()));
                           }
                       }};
    }
    RequestOutcome send(const Request& request) {
        // sendRequest gets these hooks in place of a real clock and a blocking poll.
        return sendRequest(running.socketPath().toStdString(), request, waiting());
    }

    ListeningInstance& running;
    bool hung = false;
    Duration hungFor{};
};
}  // namespace

TEST(SingleInstance, OnePerDisplayAndALockFileLeftByACrashDoesNotBlock) {
    const QString folder = folderFor(ovara::testing::freshScratchFolder("ovara-instance"));
    // What a killed run leaves: the file, with nobody holding it.
    std::ofstream(folder.toStdString() + "/ovara-0.lock") << "";

    // The leftover file does not block: the claim comes out first, so a lock file counts only
    // while someone holds it.
    SingleInstance first(folder, ":0");
    EXPECT_EQ(first.claim(), SingleInstance::Claim::first);
    SingleInstance second(folder, ":0");
    EXPECT_EQ(second.claim(), SingleInstance::Claim::another);
    SingleInstance otherDisplay(folder, ":1");
    // Another display has its own lock, free even while ":0" is held.
    EXPECT_EQ(otherDisplay.claim(), SingleInstance::Claim::first);

    first.release();
    EXPECT_EQ(second.claim(), SingleInstance::Claim::first) << "given up for a relaunch, the lock is free";

    SingleInstance nowhere(folder + "/missing", ":0");
    // With no folder to lock in, the claim says run without the check rather than refuse.
    EXPECT_EQ(nowhere.claim(), SingleInstance::Claim::unchecked) << "no folder: run, unchecked";
}

TEST(SingleInstanceThreaded, ALaterStartsRequestReachesTheRunningOneUntilItLetsGo) {
    QCoreApplication app(argc, argv);
    const ShortFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const QString folder = QString::fromStdString(scratch.path);
    SingleInstance running(folder, ":0");
    ASSERT_EQ(running.claim(), SingleInstance::Claim::first);
    std::vector<std::string> requests;
    VirtualMainQueue queue;
    serveNoting(running, queue, requests);

    // A later start waits for the answer, so it runs beside the event loop.
    const SingleInstance later(folder, ":0");
    // Each call starts a fresh send on its own thread; the send blocks until answered, while the
    // server answers only when this thread turns the event loop.
    const auto sent = [&] { return std::async(std::launch::async, [&] { return later.send(kToggle); }); };
    auto answered = sent();
    ASSERT_TRUE(spinUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(answered.get().succeeded);
    EXPECT_EQ(requests, std::vector<std::string>{"toggle"});

    running.release();
    // Once released, the socket is gone, so after 100 ms of silence the later start reports that
    // nothing was done.
    const auto unanswered = later.send(kToggle, Waiting{.silence = std::chrono::milliseconds(100)});
    EXPECT_FALSE(unanswered.succeeded);
    EXPECT_EQ(unanswered.message,
              "Ovara is running but did not answer '--toggle'; nothing was done (No such file or directory)")
        << "nobody listens after the lock is given up";
    // After resume the same later start reaches it again, bringing the count of requests to two.
    running.resume();
    answered = sent();
    ASSERT_TRUE(spinUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(answered.get().succeeded);
    EXPECT_EQ(requests.size(), 2u);
}

TEST(SingleInstance, OneLockPerDisplayWhateverNameReachesIt) {
    struct Case {
        std::string first;
        std::string later;
        bool sameDisplay;
    };
    // A host name long enough to be hashed, and a literal one spelling its old hash.
    const std::string longHost(60, 'h');
    const std::string hashSpelled =
        QCryptographicHash::hash(QByteArray::fromStdString(longHost), QCryptographicHash::Sha256).toHex().left(40).toStdString();
    const Case cases[] = {
        {":0", ":0.0", true},
        {":0", ":0.1", true},  // a screen of the same server
        {":0", "unix:0", true},
        {":0", "unix/:0.0", true},
        {"host:0", "HOST:0.0", true},
        {":0", ":1", false},
        // TCP may reach another server on this machine (an ssh-forwarded display).
        {":0", "localhost:0", false},
        {"host:0", "other:0", false},
        {"host:0", "host:1", false},
        // Names that file names could confuse: a '/' (in a name that does
        // not parse; in one that does, xcb reads "a/" as the protocol).
        {"a/b", "a_b", false},
        {"host:0", "host_0", false},
        {":0", "0", false},
        {longHost + ":0", hashSpelled + ":0", false},
        {longHost + ":0", longHost + ":0.1", true},
    };
    const QString folder = folderFor(ovara::testing::freshScratchFolder("ovara-instance-names"));
    // A claim that comes out first frees its lock when its SingleInstance is destroyed at the end
    // of the iteration, which is what lets ":0" be claimed first again case after case.
    for (const auto& c : cases) {
        SingleInstance first(folder, QString::fromStdString(c.first));
        ASSERT_EQ(first.claim(), SingleInstance::Claim::first) << c.first;
        SingleInstance later(folder, QString::fromStdString(c.later));
        EXPECT_EQ(later.claim(), c.sameDisplay ? SingleInstance::Claim::another : SingleInstance::Claim::first)
            << c.first << " then " << c.later;
    }
}

TEST(SingleInstance, OnlyAFolderPrivateToTheUserHoldsTheLock) {
    const auto scratch = ovara::testing::freshScratchFolder("ovara-instance-folder");
    const auto tmp = scratch / "tmp";
    const auto own = scratch / "own";
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    // The fallback is a folder named after the user in TMPDIR.
    const auto fallback = tmp / (std::string("runtime-") + user->pw_name);
    enum class Expect { fallback, xdg, none };
    struct Case {
        const char* name;
        std::optional<std::string> xdgRuntimeDir;
        std::function<void()> prepare;
        Expect expect;
    };
    // A private folder is one with owner permissions only (0700).
    const auto privateFolder = [](const std::filesystem::path& path) {
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    };
    const Case cases[] = {
        {"the runtime folder", own.string(), [&] { privateFolder(own); }, Expect::xdg},
        {"no runtime folder: a fallback made for us", std::nullopt, [] {}, Expect::fallback},
        {"a runtime folder open to others: the fallback", own.string(),
         [&] {
             privateFolder(own);
             // Opened to all (0777), it is refused and the fallback takes its place.
             std::filesystem::permissions(own, std::filesystem::perms::all);
         },
         Expect::fallback},
        {"a fallback open to others", std::nullopt,
         [&] {
             privateFolder(fallback);
             // An open fallback is not used at all: the claim comes out unchecked.
             std::filesystem::permissions(fallback, std::filesystem::perms::all);
         },
         Expect::none},
        {"a fallback that links to a private folder", std::nullopt,
         [&] {
             privateFolder(own);
             std::filesystem::create_directories(tmp);
             // The fallback is a link to a private folder; the link is not followed, so nothing is
             // locked.
             std::filesystem::create_directory_symlink(own, fallback);
         },
         Expect::none},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Only root can make a folder of another user's.
    if (geteuid() == 0) {
        all.push_back({"a fallback of another user's", std::nullopt,
                       [&] {
                           privateFolder(fallback);
                           ASSERT_EQ(chown(fallback.c_str(), 65534, 65534), 0);
                       },
                       Expect::none});
    }
    // Noted beforehand so that a lock the code might write in the root folder can be told from one
    // that was there already.
    const bool lockInRoot = std::filesystem::exists("/ovara-0.lock");
    for (const auto& c : all) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tmp);
        std::filesystem::remove_all(own);
        std::filesystem::create_directories(tmp);
        // Each case starts from a fresh tmp, open to all with the sticky bit like /tmp.
        std::filesystem::permissions(tmp, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
        c.prepare();
        // Set after prepare() and restored at the end of each iteration; defaultFolder() below
        // reads them.
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.xdgRuntimeDir);
        const ScopedEnvironment temporary("TMPDIR", tmp.string());
        ovara::testing::LogRecorder log;
        SingleInstance instance(SingleInstance::defaultFolder(), ":0");
        const auto claim = instance.claim();
        // A second claim gives the same result, and where the lock cannot be taken the log says so
        // once across both.
        EXPECT_EQ(instance.claim(), claim);
        switch (c.expect) {
        case Expect::xdg:
            EXPECT_EQ(claim, SingleInstance::Claim::first);
            EXPECT_TRUE(std::filesystem::exists(own / "ovara-0.lock"));
            break;
        case Expect::fallback:
            EXPECT_EQ(claim, SingleInstance::Claim::first);
            EXPECT_TRUE(std::filesystem::exists(fallback / "ovara-0.lock"));
            // Only the permission bits are compared: the fallback made for the user is 0700.
            EXPECT_EQ(std::filesystem::status(fallback).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_all);
            break;
        case Expect::none:
            EXPECT_EQ(claim, SingleInstance::Claim::unchecked);
            EXPECT_FALSE(std::filesystem::exists(fallback / "ovara-0.lock"));
            EXPECT_EQ(linesSaying(log.lines, "one-instance"), 1u) << "said once for both claims";
            break;
        }
        EXPECT_EQ(std::filesystem::exists("/ovara-0.lock"), lockInRoot) << "never in the root folder";
        // A lock the case left in the root folder is removed, so the next case's check starts
        // afresh.
        if (!lockInRoot) std::filesystem::remove("/ovara-0.lock");
    }
}

TEST(SingleInstance, IdleConnectionsAreClosedAndOnlyAFewAreOpenAtOnce) {
    // At most 4 connections open at once, each closed after 5 s without a whole line.
    const RequestLimits limits{.mostOpen = 4, .idle = std::chrono::seconds(5)};
    ListeningInstance running(limits);
    auto& queue = running.queue;
    const auto& requests = running.requests;
    const std::size_t before = openFiles();

    // Ten strangers that never finish a line, then a later start with its request.
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(std::make_unique<Client>(running.socketPath()));
        ASSERT_TRUE(silent.back()->connected);
        // Every other one sends a line with no end; a part-line counts as idle just as silence
        // does.
        if (i % 2) silent.back()->say("tog");
    }
    const Client later(running.socketPath());
    ASSERT_TRUE(later.connected);
    later.say("toggle\n");
    // The test's own sockets; what grows beyond them is the server's side of accepted connections.
    const std::size_t clients = openFiles() - before;
    settle();
    // The later start's connection waits in the kernel's backlog behind the silent ones.
    EXPECT_EQ(openFiles() - before - clients, limits.mostOpen) << "the rest wait in the kernel's queue";

    // 4900 ms is just under the 5 s idle limit.
    queue.advance(std::chrono::milliseconds(4900));
    settle();
    EXPECT_FALSE(silent.front()->heard()) << "still within its time";
    queue.advance(std::chrono::milliseconds(100));
    settle();
    EXPECT_EQ(silent.front()->heard(), "") << "closed without an answer";
    // The closed connections' places are taken by the next ones from the backlog.
    EXPECT_EQ(openFiles() - before - clients, limits.mostOpen) << "the next ones were taken in";

    // If the backlog is taken in the order of connecting: the first 4 silent ones close at 5 s,
    // the next 4 at 10 s, and the last 2 with the later start are taken in then, its whole line
    // running at once; the loop allows a few rounds for that.
    for (int round = 0; round < 3 && requests.empty(); ++round) {
        queue.advance(limits.idle);
        settle();
    }
    EXPECT_EQ(requests, std::vector<std::string>{"toggle"});
    EXPECT_EQ(later.answer(), "ok\n");
    EXPECT_LE(openFiles() - before - clients, limits.mostOpen);
}

TEST(SingleInstance, AFailedAcceptKeepsTheSocketAndIsSaidOnce) {
#if defined(__SANITIZE_ADDRESS__)
    // The check is compiled out unless building with the address sanitizer.
    GTEST_SKIP() << "the sanitizers' runtime needs files of its own while the test takes them all";
#endif
    ovara::testing::LogRecorder log;
    ListeningInstance running;
    auto& queue = running.queue;
    const auto& requests = running.requests;
    const Client first(running.socketPath());
    const Client second(running.socketPath());
    ASSERT_TRUE(first.connected && second.connected);
    first.say("toggle\n");
    second.say("toggle\n");
    {
        // While this lives, the process has no free descriptor, so accepting fails.
        ovara::testing::OpenFileLimit exhausted;
        ASSERT_GT(exhausted.taken(), 0u);
        for (int pause = 0; pause < 3; ++pause) {
            settle();
            // The server tries again on its clock; a second of virtual time passes between tries.
            queue.advanceSeconds(1);
        }
        settle();
        EXPECT_TRUE(requests.empty()) << "no file to accept them with";
        // Said once, though it failed on every try.
        EXPECT_EQ(linesSaying(log.lines, "cannot accept"), 1u);
        exhausted.free();
        queue.advanceSeconds(1);
        // Freed, the next timed try accepts both waiting connections.
        ASSERT_TRUE(spinUntil([&] { return requests.size() == 2; })) << "accepting again once files are free";
    }
    EXPECT_EQ(first.answer(), "ok\n");
    EXPECT_EQ(second.answer(), "ok\n");
    // Failed accepts leave the socket file in place and still listening.
    EXPECT_TRUE(std::filesystem::exists(running.socketPath().toStdString()));
    const Client afterwards(running.socketPath());
    EXPECT_TRUE(afterwards.connected);
    afterwards.say("toggle\n");
    EXPECT_TRUE(spinUntil([&] { return requests.size() == 3; }));
    EXPECT_EQ(linesSaying(log.lines, "cannot accept"), 1u);
}

TEST(SingleInstance, StrayRequestsAreLoggedAFewTimesThenNoMore) {
    ovara::testing::LogRecorder log;
    ListeningInstance running;
    const auto& requests = running.requests;
    // An unknown word, 100 bytes with no line end, bytes that are not text, and a known word with
    // more after it.
    const std::string strays[] = {"garbage\n", std::string(100, 'x'), std::string("\x01\xff\n", 3), "toggle please\n"};
    for (int i = 0; i < 200; ++i) {
        const Client stranger(running.socketPath());
        ASSERT_TRUE(stranger.connected);
        stranger.say(strays[i % 4]);
        // Each stranger gets an answer or a close before the next one connects.
        ASSERT_TRUE(spinUntil([&] { return stranger.heard().has_value(); }));
    }
    const std::size_t strayLines = log.lines.size();
    // loggedStrays lines, plus one more saying that no more will be.
    EXPECT_EQ(strayLines, static_cast<std::size_t>(RequestLimits{}.loggedStrays) + 1) << "a few, then that no more are";
    const Client later(running.socketPath());
    later.say("toggle\n");
    EXPECT_EQ(answerTo(later), "ok\n");
    EXPECT_EQ(requests.back(), "toggle");
    // A good request adds nothing to the log.
    EXPECT_EQ(log.lines.size(), strayLines);
}

TEST(SingleInstance, ARequestNotCarriedOutIsAnsweredWithWhyNot) {
    struct Case {
        const char* request;
        bool sessionShown;
        const char* answer;
    };
    const Case cases[] = {
        {"hello", true, "Ovara does not know the request 'hello'\n"},
        {"TOGGLE", true, "Ovara does not know the request 'TOGGLE'\n"},
        {"source bogus", true, "the source must be Mic, System or Both\n"},
        {"toggle", false, "Ovara is showing its first-run setup; there is nothing to start yet\n"},
        // Onboarding ends in a new run, which would not keep the source.
        {"source Mic", false, "Ovara is showing its first-run setup; choose the source once it is done\n"},
        {"toggle", true, "ok\n"},  // a stop
        {"source Mic", true, "ok\n"},
    };
    ListeningInstance running;
    // Already listening, so the valid toggle is a stop and is answered ok.
    running.session.listening = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        running.session.shown = c.sessionShown;
        const Client later(running.socketPath());
        ASSERT_TRUE(later.connected);
        later.say(std::string(c.request) + "\n");
        EXPECT_EQ(answerTo(later), c.answer);
    }
    // Only the accepted "source Mic" reached the session; unknown, bogus and refused ones did not.
    EXPECT_EQ(running.sources, std::vector<AudioSource>{AudioSource::mic});
}

TEST(SingleInstance, TheAnswerComesOnlyOnceTheRequestRan) {
    ListeningInstance running;
    const Client later(running.socketPath());
    std::vector<std::optional<std::string>> heardWhileRunning;
    running.whileRunning = [&](const std::string&) { heardWhileRunning.push_back(later.heard()); };
    later.say("toggle\n");
    EXPECT_EQ(answerTo(later), "ok\n");
    // Nothing had been written to the socket by the time the request ran.
    EXPECT_EQ(heardWhileRunning, std::vector<std::optional<std::string>>{std::nullopt});
}

TEST(SingleInstance, RequestsDuringAStartWaitForItToEndThenRunInOrderAndAreAnsweredAfter) {
    ListeningInstance running;
    // Longer than the idle limit: that limit is for sending the line, not for waiting.
    running.session.startTakes = 2 * running.limits.idle;
    // A start under way before any request comes.
    running.session.toggle();  // this start's own --toggle, or the hotkey
    const char* lines[] = {"toggle", "toggle", "source Mic", "toggle"};
    std::vector<std::unique_ptr<Client>> later;
    for (const char* line : lines) {
        later.push_back(std::make_unique<Client>(running.socketPath()));
        ASSERT_TRUE(later.back()->connected);
        later.back()->say(std::string(line) + "\n");
        // Waits until the server has read each line, so all four are in before the clock moves.
        ASSERT_TRUE(spinUntil([&] { return later.back()->takenIn(); }));
    }
    EXPECT_EQ(running.session.did, std::vector<std::string>{"start"});
    // Only the first is handed on; it waits for the start to end, and the next is not taken until
    // it is answered.
    EXPECT_EQ(running.requests, std::vector<std::string>{"toggle"}) << "the next waits for this one's answer";
    EXPECT_FALSE(later[0]->answer());

    // The start ends: the first toggle stops it and is answered; the second starts a new start and
    // waits for that.
    running.queue.advance(running.session.startTakes);
    EXPECT_EQ(answerTo(*later[0]), "ok\n");
    EXPECT_FALSE(later[1]->answer()) << "answered once the start it made has ended";
    running.queue.advance(running.session.startTakes);
    // Traced: the hotkey's start, a stop, a start, the source change once that start ended, and a
    // stop.
    for (std::size_t i = 1; i < std::size(lines); ++i) EXPECT_EQ(answerTo(*later[i]), "ok\n") << i;
    EXPECT_EQ(running.session.did, (std::vector<std::string>{"start", "stop", "start", "source Mic", "stop"}))
        << "none ignored for landing in a start";
    EXPECT_FALSE(running.session.listening) << "four toggles";
}

TEST(SingleInstance, AToggleWhoseStartFailsIsAnsweredWithWhyOnceItFailed) {
    ListeningInstance running;
    running.session.startTakes = std::chrono::milliseconds(300);
    running.session.startFailure = "No audio input device is available.";
    const Client later(running.socketPath());
    later.say("toggle\n");
    // Waits until the toggle reached the session, so the start is under way.
    ASSERT_TRUE(spinUntil([&] { return !running.session.did.empty(); }));
    settle();
    // "taken" comes once the toggle took effect, ahead of the answer.
    EXPECT_TRUE(later.taken()) << "the toggle took effect: a start";
    EXPECT_FALSE(later.answer()) << "no answer before the start has failed";
    running.queue.advance(running.session.startTakes);
    // Once the start fails, whyNotListening gives its failure, which becomes the answer line.
    EXPECT_EQ(answerTo(later), "No audio input device is available.\n");
}

TEST(SingleInstance, AToggleIsAnsweredTrulyHoweverLongTheStartItWaitsForTakes) {
    const std::string failure = "listening did not start: No audio input device is available.";
    struct Case {
        const char* name;
        bool startUnderWay;  // the hotkey's, or the running Ovara's own --toggle
        std::string startFailure;  // none when empty
        bool succeeded;
        std::string message;  // none when empty
        std::vector<std::string> did;
    };
    const Case cases[] = {
        {"behind a start under way: it stops it once started", true, "", true, "", {"start", "stop"}},
        {"it starts listening", false, "", true, "", {"start"}},
        {"the start it made fails", false, failure, false, "Ovara carried out '--toggle', but " + failure, {"start"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListeningInstance running;
        // 15 s, longer than kSilenceLimit (checked below): keep-alive lines keep the later start
        // waiting past its silence limit.
        running.session.startTakes = std::chrono::seconds(15);
        if (!c.startFailure.empty()) running.session.startFailure = c.startFailure;
        if (c.startUnderWay) running.session.toggle();
        SameThreadWaiting later(running);
        const TimePoint sent = running.queue.now();
        const auto outcome = later.send(kToggle);
        EXPECT_EQ(outcome.succeeded, c.succeeded);
        EXPECT_EQ(outcome.message.value_or(""), c.message);
        EXPECT_EQ(running.session.did, c.did);
        // The virtual clock ran at least the whole start before the answer came back.
        EXPECT_GE(running.queue.now() - sent, running.session.startTakes) << "answered once the start ended";
        EXPECT_GT(running.session.startTakes, kSilenceLimit);
    }
}

TEST(SingleInstance, ALaterStartThatGivesUpSaysWhatWasDone) {
    ovara::testing::LogRecorder log;
    struct Case {
        const char* name;
        // The running Ovara's own start, under way when the toggle comes.
        bool startUnderWay;
        bool succeeded;
        std::string message;
        std::vector<std::string> did;
    };
    const Case cases[] = {
        // Its wait runs out just as "taken" comes: it took effect.
        {"Ovara hangs once it took the toggle on", false, true,
         "Ovara carried out '--toggle' but stopped answering before it was done", {"start"}},
        // Its wait runs out while its turn has not come: it never will.
        {"Ovara hangs before the toggle's turn", true, false,
         "Ovara is running but did not answer '--toggle'; nothing was done (it said nothing for 10 s)", {"start"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListeningInstance running;
        // A start of 1 s, short enough that the main thread can finish it after the later start
        // has given up.
        running.session.startTakes = std::chrono::seconds(1);
        if (c.startUnderWay) running.session.toggle();
        SameThreadWaiting later(running);
        // The instance stops answering the moment it starts carrying out the request.
        running.whileRunning = [&](const std::string&) { later.hung = true; };
        const auto outcome = later.send(kToggle);
        EXPECT_EQ(outcome.succeeded, c.succeeded);
        EXPECT_EQ(outcome.message.value_or(""), c.message);
        // The wait that found it hung was credited in one step, the whole silence limit.
        EXPECT_EQ(later.hungFor, kSilenceLimit);

        // The main thread goes on.
        running.queue.advance(running.session.startTakes);
        settle();
        EXPECT_EQ(running.session.did, c.did);
    }
    // Across both cases, one "gave up" line is logged.
    EXPECT_EQ(linesSaying(log.lines, "gave up"), 1u);
}

TEST(SingleInstance, ARequestHearsEverySecondThatOvaraIsStillAtItUntilItsAnswer) {
    ListeningInstance running;
    running.session.startTakes = std::chrono::seconds(15);
    running.session.toggle();
    const Client first(running.socketPath());
    first.say("toggle\n");
    // The start under way holds the first request's turn.
    ASSERT_TRUE(spinUntil([&] { return running.requests.size() == 1; })) << "its turn: it waits for the start";
    const Client second(running.socketPath());
    second.say("source Mic\n");
    ASSERT_TRUE(spinUntil([&] { return second.takenIn(); }));
    settle();
    for (std::size_t ticks = 1; ticks <= 3; ++ticks) {
        // first is read after each tick, so one keep-alive line is added per tick.
        running.queue.advance(running.limits.keepAlive);
        EXPECT_EQ(first.lines(), std::vector<std::string>(ticks, std::string(kWaitingLine)));
    }
    // second is read only now, after all three ticks.
    EXPECT_EQ(second.lines(), std::vector<std::string>{std::string(kWaitingLine)})
        << "waiting its turn, it hears it too; a line it has not read yet is not piled on";

    running.queue.advance(running.session.startTakes);
    EXPECT_EQ(answerTo(second), "ok\n");
    const auto heard = [](const Client& client) {
        auto lines = client.lines();
        // Keep-alive lines are removed so only "taken" and the answer are compared.
        lines.erase(std::remove(lines.begin(), lines.end(), kWaitingLine), lines.end());
        return lines;
    };
    EXPECT_EQ(heard(first), (std::vector<std::string>{"taken", "ok"}));
    EXPECT_EQ(heard(second), (std::vector<std::string>{"taken", "ok"}));
    EXPECT_EQ(running.session.did, (std::vector<std::string>{"start", "stop", "source Mic"}));
}

TEST(SingleInstance, ALaterStartSpeaksOfItsRequestAsTheUserTypedIt) {
    ListeningInstance running;
    running.session.shown = false;  // onboarding: the request is refused
    SameThreadWaiting later(running);
    // The request comes from the command line's own parsing, so the message can quote it as typed,
    // "--source mic".
    const auto requests = CommandLine::parse({"ovara", "--source", "mic"}, "1").requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto outcome = later.send(requests.front());
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.message,
              "Ovara did not carry out '--source mic': Ovara is showing its first-run setup; choose the source "
              "once it is done");
}

TEST(SingleInstance, ARequestWhoseLaterStartGaveUpIsNotCarriedOutAndIsLogged) {
    ovara::testing::LogRecorder log;
    ListeningInstance running;
    const auto gaveUp = [&] { return linesSaying(log.lines, "gave up"); };
    running.session.startTakes = std::chrono::milliseconds(300);
    running.session.toggle();  // the hotkey: a start under way

    // Its turn has come; it waits for the start to end.
    Client first(running.socketPath());
    first.say("toggle\n");
    ASSERT_TRUE(spinUntil([&] { return running.requests.size() == 1; }));
    // Waiting their turn behind it.
    Client second(running.socketPath());
    Client third(running.socketPath());
    Client fourth(running.socketPath());
    second.say("toggle\n");
    third.say("source Mic\n");
    fourth.say("toggle\n");
    // All three are read by the server and wait behind the first.
    for (const Client* waiting : {&second, &third, &fourth}) {
        ASSERT_TRUE(spinUntil([&] { return waiting->takenIn(); }));
    }
    // The one whose turn has come gives up as a later start does: shut, but
    // still reading what came before.
    first.shutBothWays();
    // second drops its connection completely while it waits its turn.
    second.hangUp();
    ASSERT_TRUE(spinUntil([&] { return gaveUp() == 1; })) << "noticed while it waits its turn";
    // third ends its line, then drops its connection too, without waiting for the answer.
    third.doneSaying();
    third.hangUp();
    fourth.doneSaying();  // and still reads, as `socat` does

    // The hotkey's start ends; only fourth's toggle is still waiting, and it stops the start.
    running.queue.advance(running.session.startTakes);
    EXPECT_EQ(answerTo(fourth), "ok\n");
    EXPECT_EQ(running.session.did, (std::vector<std::string>{"start", "stop"})) << "only the one still waiting ran";
    EXPECT_TRUE(running.sources.empty());
    // Three gave up: first, second and third.
    EXPECT_EQ(gaveUp(), 3u);
    EXPECT_FALSE(first.taken()) << "nothing reaches a later start once it has shut its end";
}

TEST(SingleInstance, RequestsThatWaitedForLaunchRunAfterwardsInTheOrderTheyCame) {
    // Qt's own event loop reports ready connections in no set order (glib's
    // keeps the order they were watched in): the order must not hang on it.
    const ScopedEnvironment plainLoop("QT_NO_GLIB", "1");
    // Claimed but not served yet.
    ListeningInstance running({}, false);
    const char* lines[] = {"source Mic", "toggle", "hello", "source System", "toggle", "source Both", "toggle", "hi"};
    // Exactly as many as may be open at once, so every connection is accepted as soon as serving
    // begins.
    ASSERT_EQ(std::size(lines), running.limits.mostOpen);
    std::vector<std::unique_ptr<Client>> later;
    for (const char* line : lines) {
        later.push_back(std::make_unique<Client>(running.socketPath()));
        ASSERT_TRUE(later.back()->connected) << "listening from the claim on, before any serving";
        later.back()->say(std::string(line) + "\n");
    }
    settle();
    // Read before launch finished, yet nothing is carried out until serve().
    EXPECT_TRUE(running.requests.empty()) << "nothing runs before launch has finished";
    EXPECT_FALSE(later.front()->heard());

    running.serve();
    ASSERT_TRUE(spinUntil([&] { return running.requests.size() == std::size(lines); }));
    // Carried out in the order they connected, whatever order the event loop reports them in.
    EXPECT_EQ(running.requests, std::vector<std::string>(std::begin(lines), std::end(lines)));
    EXPECT_EQ(answerTo(*later[1]), "ok\n");
    EXPECT_EQ(answerTo(*later[2]), "Ovara does not know the request 'hello'\n");
}

TEST(RequestProtocol, AnAnswerIsOneLineAndNeverSaysDoneForAFailure) {
    struct Case {
        std::optional<std::string> failure;
        std::string line;
    };
    // Line ends become spaces ("two\nlines\r\n" gives "two lines"), an empty failure or one that
    // reads as a protocol word becomes "not carried out", and a long one is cut to kLongestAnswer.
    const Case cases[] = {
        {std::nullopt, "ok\n"},
        {"the source must be Mic", "the source must be Mic\n"},
        {"two\nlines\r\n", "two lines\n"},
        {"ok", "not carried out\n"},
        {" ok\n", "not carried out\n"},
        {"waiting", "not carried out\n"},
        {"taken", "not carried out\n"},
        {"", "not carried out\n"},
        {std::string(kLongestAnswer + 100, 'x'), std::string(kLongestAnswer, 'x') + "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(answerLine(c.failure), c.line) << c.failure.value_or("(done)");
}

TEST(RequestProtocol, ALaterStartHearsWholeLinesUpToTheAnswer) {
    struct Case {
        std::string received;
        bool any;
        bool taken;
        const char* answer;  // none when null
        std::string left;
    };
    // hear takes only whole lines and leaves a part-line behind; after the answer it stops,
    // leaving the rest; an over-long line without an end is cut at kLongestAnswer and cleared.
    const Case cases[] = {
        {"", false, false, nullptr, ""},
        {"waiti", false, false, nullptr, "waiti"},
        {"waiting\nwaiting\n", true, false, nullptr, ""},
        {"waiting\ntaken\nwai", true, true, nullptr, "wai"},
        {"taken\nok\nwaiting\n", true, true, "ok", "waiting\n"},
        {"the source must be Mic\n", true, false, "the source must be Mic", ""},
        {std::string(kLongestAnswer + 10, 'x'), true, false, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        std::string received = c.received;
        Heard heard;
        // Whether any whole line was taken.
        EXPECT_EQ(hear(received, heard), c.any);
        EXPECT_EQ(heard.taken, c.taken);
        if (c.answer) EXPECT_EQ(heard.answer, c.answer);
        else if (c.received.size() <= kLongestAnswer) EXPECT_FALSE(heard.answer);
        else EXPECT_EQ(heard.answer, std::string(kLongestAnswer, 'x')) << "cut at the longest answer";
        EXPECT_EQ(received, c.left);
    }
}

TEST(SingleInstanceThreaded, ALaterStartOutwaitsConnectionsHeldIdleAheadOfIt) {
    ListeningInstance running;
    // Counts any Qt warning, from any thread, while the later start runs.
    const QtMessages qtMessages;
    std::vector<std::unique_ptr<Client>> held;
    // Enough idle connections to fill every place, so the later start waits in the backlog.
    for (std::size_t i = 0; i < running.limits.mostOpen; ++i) {
        held.push_back(std::make_unique<Client>(running.socketPath()));
        ASSERT_TRUE(held.back()->connected);
    }
    settle();
    const std::string path = running.socketPath().toStdString();
    auto answered = std::async(std::launch::async, [&] { return sendRequest(path, kToggle); });
    settle();
    EXPECT_TRUE(running.requests.empty()) << "queued behind the held connections";

    // Once the idle limit passes, the held connections close and the later start's connection is
    // taken in.
    running.queue.advance(running.limits.idle);
    ASSERT_TRUE(spinUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(answered.get().succeeded) << "carried out once the idle ones were closed";
    EXPECT_EQ(running.requests, std::vector<std::string>{"toggle"});
    EXPECT_EQ(qtMessages.seen(), 0) << "the later start's side uses no Qt objects";
}

TEST(SingleInstanceThreaded, ALaterStartTriesAgainWhileTheSocketIsNotThereYet) {
    QCoreApplication app(argc, argv);
    const ShortFolder scratch;
    const QString folder = QString::fromStdString(scratch.path);
    const SingleInstance later(folder, ":0");
    std::atomic<int> retries{0};
    auto answered = std::async(std::launch::async, [&] {
        // Each try that finds no socket calls pause; yield keeps the retry loop from hogging a
        // core.
        return sendRequest(later.socketPath().toStdString(), kToggle, Waiting{.pause = [&] {
                               ++retries;
                               std::this_thread::yield();
                           }});
    });
    // The first try came before any instance existed.
    ASSERT_TRUE(spinUntil([&] { return retries > 0; })) << "the first try found no socket";

    // The first start takes the lock only now, and serves a moment later.
    SingleInstance running(folder, ":0");
    ASSERT_EQ(running.claim(), SingleInstance::Claim::first);
    std::vector<std::string> requests;
    VirtualMainQueue queue;
    // Serving begins only now; a later try finds the socket and is answered.
    serveNoting(running, queue, requests);
    ASSERT_TRUE(spinUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(answered.get().succeeded);
    EXPECT_EQ(requests, std::vector<std::string>{"toggle"});
}
