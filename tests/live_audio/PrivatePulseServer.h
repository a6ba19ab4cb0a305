#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/WaitUntil.h"

extern char** environ;

namespace ovara::testing {

// A child process started without a shell; ended (by its own id) when the
// handle goes.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv, std::vector<std::string> extraEnv = {}) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string key = entry.substr(0, entry.find('='));
            bool overridden = key == "PULSE_SERVER" || key == "PULSE_COOKIE";
            for (const auto& extra : extraEnv) overridden = overridden || extra.rfind(key + "=", 0) == 0;
            if (!overridden) envStrings.push_back(entry);
        }
        for (auto& e : extraEnv) envStrings.push_back(e);
        std::vector<char*> env;
        for (auto& e : envStrings) env.push_back(e.data());
        env.push_back(nullptr);
        // Output goes nowhere: the test reads what it needs through pactlOutput().
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() { end(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits for the exit; returns the exit status, -1 when it did not exit normally.
    int wait() {
        if (pid_ <= 0) return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void end() { signalAndReap(SIGTERM); }
    void kill9() { signalAndReap(SIGKILL); }


private:
    void signalAndReap(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
};

// Which server the live audio tests run against: PulseAudio itself, or
// PipeWire's PulseAudio server (OVARA_TEST_AUDIO_SERVER=pipewire).
enum class AudioServerKind { pulseaudio, pipewire };

inline AudioServerKind audioServerKind() {
    const char* kind = std::getenv("OVARA_TEST_AUDIO_SERVER");
    return kind && std::string(kind) == "pipewire" ? AudioServerKind::pipewire : AudioServerKind::pulseaudio;
}

// A sound server of this test's own, so switching its defaults or killing
// it disturbs nobody: null sink "ovara_system" (default sink, its monitor is
// the system audio), null sinks "ovara_mic" and "ovara_mic2" whose monitors
// stand in for microphones ("ovara_mic.monitor" is the default source).
// Under PipeWire, pipewire and wireplumber (on a private session bus) run
// for the server's whole life; pipewire-pulse is what kill9() ends and
// start() brings back, with its sinks.
class PrivatePulseServer {
public:
    explicit PrivatePulseServer(AudioServerKind kind = audioServerKind()) : kind_(kind) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovara-pulse-XXXXXX").string();
        dir_ = mkdtemp(pattern.data()) ? pattern : std::string();
        std::filesystem::create_directories(dir_ + "/runtime/pulse");
        std::filesystem::create_directories(dir_ + "/state");
        std::filesystem::permissions(dir_ + "/runtime", std::filesystem::perms::owner_all);
        start();
    }
    ~PrivatePulseServer() {
        kill9();
        pipewirePulse_.reset();
        endPid(dir_ + "/wireplumber.pid", SIGTERM);  // its session bus ends with it
        sessionBus_.reset();
        pipewire_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    AudioServerKind kind() const { return kind_; }
    std::string server() const {
        return "unix:" + dir_ + (kind_ == AudioServerKind::pipewire ? "/runtime/pulse/native" : "/native");
    }
    bool running() const { return pactl({"info"}) == 0; }

    bool start() {
        if (kind_ == AudioServerKind::pipewire) {
            if (!startPipewire()) return false;
        } else {
            ChildProcess daemon({"pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "-n", "--use-pid-file=yes",
                                 "--log-target=file:" + dir_ + "/pulse.log",
                                 "--load=module-native-protocol-unix socket=" + dir_ + "/native auth-anonymous=1"},
                                env());
            daemon.wait();
        }
        if (!pollUntil([&] { return running(); })) return false;
        for (const char* sink : {"ovara_system", "ovara_mic", "ovara_mic2"}) {
            if (!addSink(sink)) return false;
        }
        return setDefault("sink", "ovara_system") && setDefault("source", "ovara_mic.monitor");
    }

    // Makes `name` the default "sink" or "source" and waits until the server
    // says so. A busy server (PipeWire under a full test run) may refuse the
    // switch for a moment after the device appeared, so it is asked again.
    bool setDefault(const std::string& kind, const std::string& name) const {
        return pollUntil([&] {
            return pactl({"set-default-" + kind, name}) == 0 && pactlOutput("get-default-" + kind) == name + "\n";
        });
    }

    // A null sink; `extra` are further module arguments (channels, channel_map).
    // Ready once the sink and its monitor are both listed: PipeWire adds the
    // monitor source a moment after the sink, and a default-source switch to
    // it fails until then.
    bool addSink(const std::string& name, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args{"load-module", "module-null-sink", "sink_name=" + name,
                                      "sink_properties=device.description=" + name};
        args.insert(args.end(), extra.begin(), extra.end());
        if (pactl(args) != 0) return false;
        return pollUntil([&] { return lists("sinks", name) && lists("sources", name + ".monitor"); });
    }
    // Whether "pactl list short <what>" names `name` in its name column.
    bool lists(const std::string& what, const std::string& name) const {
        std::istringstream lines(pactlOutput("list short " + what));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream columns(line);
            std::string index, listed;
            if (columns >> index >> listed && listed == name) return true;
        }
        return false;
    }

    // Ends the server the hard way, as a crash would.
    void kill9() {
        if (kind_ == AudioServerKind::pipewire) {
            if (pipewirePulse_) {
                pipewirePulse_->kill9();
                pipewirePulse_.reset();
            }
            return;
        }
        endPid(dir_ + "/runtime/pid", SIGKILL);
        std::error_code ignored;
        std::filesystem::remove(dir_ + "/native", ignored);
    }

    int pactl(std::vector<std::string> args) const {
        args.insert(args.begin(), {"pactl", "--server=" + server()});
        ChildProcess process(std::move(args), env());
        return process.wait();
    }
    // Output of a pactl command.
    std::string pactlOutput(const std::string& args) const {
        std::string command;
        for (const auto& e : env()) command += e + " ";
        command += "pactl --server=" + server() + " " + args + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char chunk[4096];
            std::size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
            pclose(pipe);
        }
        return out;
    }
    // Plays a file into a sink until the handle goes.
    std::unique_ptr<ChildProcess> play(const std::string& sink, const std::string& file) const {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"paplay", "--server=" + server(), "--device=" + sink, "--latency-msec=50", file}, env());
    }
    // A folder the server's owner may write scratch files to.
    const std::string& directory() const { return dir_; }

private:
    bool startPipewire() {
        if (!pipewire_) {
            pipewire_ = std::make_unique<ChildProcess>(std::vector<std::string>{"pipewire"}, env());
            if (!pollUntil([&] { return std::filesystem::exists(dir_ + "/runtime/pipewire-0"); })) return false;
            // WirePlumber exits without a session bus; the shell leaves its pid behind so it can be ended.
            sessionBus_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{"dbus-run-session", "--", "sh", "-c",
                                         "echo $$ > " + dir_ + "/wireplumber.pid; exec wireplumber"},
                env());
        }
        pipewirePulse_ = std::make_unique<ChildProcess>(std::vector<std::string>{"pipewire-pulse"}, env());
        return true;
    }

    // Sends `signal` to the process named in the file and waits until it is gone.
    static void endPid(const std::string& pidPath, int signal) {
        std::ifstream pidFile(pidPath);
        pid_t pid = 0;
        if (!(pidFile >> pid) || pid <= 0) return;
        ::kill(pid, signal);
        pollUntil([&] { return ::kill(pid, 0) != 0; });
        std::error_code ignored;
        std::filesystem::remove(pidPath, ignored);
    }

    static bool pollUntil(const std::function<bool()>& done) {
        return waitUntil(done, std::chrono::seconds(5), std::chrono::milliseconds(25));
    }

    std::vector<std::string> env() const {
        // pipewire-pulse puts its socket in PULSE_RUNTIME_PATH when it is set.
        const std::string pulseRuntime = dir_ + (kind_ == AudioServerKind::pipewire ? "/runtime/pulse" : "/runtime");
        return {"HOME=" + dir_, "PULSE_RUNTIME_PATH=" + pulseRuntime, "PULSE_STATE_PATH=" + dir_ + "/state",
                "XDG_RUNTIME_DIR=" + dir_ + "/runtime", "XDG_CONFIG_HOME=" + dir_ + "/config",
                "XDG_STATE_HOME=" + dir_ + "/state", "DBUS_SESSION_BUS_ADDRESS="};
    }

    AudioServerKind kind_;
    std::string dir_;
    std::unique_ptr<ChildProcess> pipewire_;
    std::unique_ptr<ChildProcess> sessionBus_;
    std::unique_ptr<ChildProcess> pipewirePulse_;
};

inline std::string speechFile(int i = 0) {
    static const char* files[] = {"sense_and_sensibility_01_austen_64kb-0870.wav",
                                  "sense_and_sensibility_01_austen_64kb-0920.wav"};
    return std::string("/usr/share/pocketsphinx/test/data/librivox/") + files[i % 2];
}

}  // namespace ovara::testing
