#pragma once

// Benchmark's main thread. The shipped `ovara` binary run as a user runs it:
// a fresh home with an English -> <target> preferences file, command-line
// arguments if any, its log in a file, Alt+T through xdotool, speech played
// into a test sink with paplay. Needs the display and sound server of scripts/test-services.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ovara::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a command to its end; false when it failed or could not start.
inline bool run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline fs::path shippedBinary(int argc, char** argv) {
    return argc > 1 ? fs::path(argv[1]) : fs::canonical("/proc/self/exe").parent_path().parent_path() / "ovara";
}

inline bool servicesReady(const fs::path& binary) {
    if (std::getenv("DISPLAY") && std::getenv("PULSE_SERVER") && fs::exists(binary)) return true;
    std::fprintf(stderr, "needs %s and the services of scripts/test-services (DISPLAY, PULSE_SERVER)\n",
                 binary.c_str());
    return false;
}

class ShippedProcess {
public:
    // `logRules` is QT_LOGGING_RULES; every log line starts with the monotonic
    // time in seconds, so it lines up with this process's steady clock.
    ShippedProcess(const fs::path& binary, const std::string& target, const std::string& logRules,
                   std::vector<std::string> arguments = {})
        : home_(fs::temp_directory_path() / ("ovara-bench-" + std::to_string(getpid()) + "-" + target)) {
        fs::remove_all(home_);
        fs::create_directories(home_ / "config/Ovara");
        fs::create_directories(home_ / "runtime");
        fs::permissions(home_ / "runtime", fs::perms::owner_all);
        std::ofstream(home_ / "config/Ovara/Ovara.json")
            << R"({"hasCompletedOnboarding": true, "languageFrom": "en", "languageTo": ")" << target << "\"}\n";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOME", (home_ / "home").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
            setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
            setenv("QT_LOGGING_RULES", (logRules + ";ovara.hotkey.info=true").c_str(), 1);
            setenv("QT_MESSAGE_PATTERN", "%{time boot} %{category}: %{message}", 1);
            if (!freopen(log().c_str(), "w", stderr)) _exit(126);
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (auto& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ShippedProcess() {
        stop();
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    ShippedProcess(const ShippedProcess&) = delete;
    ShippedProcess& operator=(const ShippedProcess&) = delete;

    pid_t pid() const { return pid_; }
    fs::path log() const { return home_ / "ovara.log"; }
    bool alive() const { return pid_ > 0 && kill(pid_, 0) == 0; }

    // Presses Alt+T once the hotkey is bound, again until a record stream is
    // open; false when listening did not start within about a minute.
    bool startListening() {
        if (!waitFor([&] { return readFile(log()).find("global hotkey bound") != std::string::npos; }, 20)) return false;
        for (int press = 0; press < 6; ++press) {
            run({"xdotool", "key", "--clearmodifiers", "alt+t"});
            if (waitFor([] { return run({"sh", "-c", "pactl list source-outputs | grep -q 'application.name = \"Ovara\"'"}); },
                        8))
                return true;
        }
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // Polls every 200 ms for at most `seconds`.
    template <class Condition>
    bool waitFor(Condition done, double seconds) {
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < until) {
            if (done()) return true;
            if (!alive()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return done();
    }

private:
    fs::path home_;
    pid_t pid_ = -1;
};

// Plays a recording into a sink of scripts/test-services (the system sink
// unless told); returns when paplay was started, in seconds on the steady
// clock, or a negative number when it failed.
inline double play(const std::string& wav, const std::string& sink = "ovara_system") {
    const double startedAt = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    return run({"paplay", "--device=" + sink, "--latency-msec=20", wav}) ? startedAt : -1;
}

// utime + stime of a process, in seconds; negative when it is gone.
inline double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident size of a process in MB (VmRSS or VmHWM); negative when it is gone.
inline double residentMb(pid_t pid, const std::string& field = "VmRSS") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) / 1024.0;
    return -1;
}

// The proportional share (Pss) of a process's children, in MB: the Apertium
// programs, whose libraries and data are partly shared.
inline double childrenShareMb(pid_t parent) {
    double total = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent) continue;
        std::ifstream rollup(entry.path() / "smaps_rollup");
        for (std::string field; std::getline(rollup, field);) {
            if (field.rfind("Pss:", 0) == 0) total += std::atof(field.c_str() + 4) / 1024.0;
        }
    }
    return total;
}

}  // namespace ovara::bench
