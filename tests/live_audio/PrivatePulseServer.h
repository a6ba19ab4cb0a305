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
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
    void end() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// A PulseAudio server of this test's own, so switching its defaults or
// killing it disturbs nobody: null sink "ovara_system" (default sink, its
// monitor is the system audio), null sinks "ovara_mic" and "ovara_mic2"
// whose monitors stand in for microphones ("ovara_mic.monitor" is the
// default source).
class PrivatePulseServer {
public:
    PrivatePulseServer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovara-pulse-XXXXXX").string();
        dir_ = mkdtemp(pattern.data()) ? pattern : std::string();
        std::filesystem::create_directories(dir_ + "/runtime");
        std::filesystem::create_directories(dir_ + "/state");
        std::filesystem::permissions(dir_ + "/runtime", std::filesystem::perms::owner_all);
        start();
    }
    ~PrivatePulseServer() {
        kill9();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string server() const { return "unix:" + dir_ + "/native"; }
    bool running() const { return pactl({"info"}) == 0; }

    bool start() {
        ChildProcess daemon(
            {"pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "-n", "--use-pid-file=yes",
             "--log-target=file:" + dir_ + "/pulse.log",
             "--load=module-null-sink sink_name=ovara_system sink_properties=device.description=Ovara-System",
             "--load=module-null-sink sink_name=ovara_mic sink_properties=device.description=Ovara-Mic",
             "--load=module-null-sink sink_name=ovara_mic2 sink_properties=device.description=Ovara-Mic-2",
             "--load=module-native-protocol-unix socket=" + dir_ + "/native auth-anonymous=1"},
            env());
        daemon.wait();
        for (int i = 0; i < 100 && !running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!running()) return false;
        return pactl({"set-default-sink", "ovara_system"}) == 0 &&
               pactl({"set-default-source", "ovara_mic.monitor"}) == 0;
    }

    // Ends the server the hard way, as a crash would.
    void kill9() {
        std::ifstream pidFile(dir_ + "/runtime/pid");
        pid_t pid = 0;
        if (!(pidFile >> pid) || pid <= 0) return;
        ::kill(pid, SIGKILL);
        for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::error_code ignored;
        std::filesystem::remove(dir_ + "/runtime/pid", ignored);
        std::filesystem::remove(dir_ + "/native", ignored);
    }

    int pactl(std::vector<std::string> args) const {
        args.insert(args.begin(), {"pactl", "--server=" + server()});
        ChildProcess process(std::move(args), env());
        return process.wait();
    }
    // Output of a pactl command.
    std::string pactlOutput(const std::string& args) const {
        const std::string command = "HOME=" + dir_ + " pactl --server=" + server() + " " + args + " 2>/dev/null";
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

private:
    std::vector<std::string> env() const {
        return {"HOME=" + dir_, "PULSE_RUNTIME_PATH=" + dir_ + "/runtime", "PULSE_STATE_PATH=" + dir_ + "/state"};
    }
    std::string dir_;
};

inline std::string speechFile(int i = 0) {
    static const char* files[] = {"sense_and_sensibility_01_austen_64kb-0870.wav",
                                  "sense_and_sensibility_01_austen_64kb-0920.wav"};
    return std::string("/usr/share/pocketsphinx/test/data/librivox/") + files[i % 2];
}

}  // namespace ovara::testing
