// Resident memory of the shipped program (the `ovara` binary, the Linux
// composition root) right after start and while listening to speech, and
// what one PocketSphinx decoder with the English model costs on its own, so
// the difference shows where the rest goes. Goal: the listening program with
// its overlay within 150 MB.
//
// Needs the display and sound server of scripts/test-services:
//   eval "$(scripts/test-services start)"; build/.../bench/app_memory [path/to/ovara]
// The program runs with a fresh HOME; Alt+T starts listening and speech from
// pocketsphinx-testdata is played into the default sink (the system audio).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "linux/pocketsphinx/PocketSphinxDecoder.h"
#include "linux/pocketsphinx/PocketSphinxModels.h"

namespace fs = std::filesystem;

namespace {

// VmRSS or VmHWM of a process, in MB; -1 when it is gone.
double memoryMb(pid_t pid, const std::string& field = "VmRSS") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) / 1024.0;
    return -1;
}

// Waits until the resident size has not moved by more than 1 MB for `still`.
double settledMb(pid_t pid, std::chrono::seconds still, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    double last = memoryMb(pid);
    auto stableSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double now = memoryMb(pid);
        if (now < 0) return -1;
        if (std::abs(now - last) > 1.0) {
            last = now;
            stableSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - stableSince >= still) {
            return now;
        }
    }
    return last;
}

double decoderAloneMb() {
    auto model = ovara::pocketsphinx::PocketSphinxModels().modelFor("en-US");
    if (!model) return -1;
    const double before = memoryMb(getpid());
    auto decoder = ovara::pocketsphinx::PocketSphinxDecoder::load(*model);
    return memoryMb(getpid()) - before;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path binary = argc > 1 ? fs::path(argv[1]) : fs::canonical("/proc/self/exe").parent_path().parent_path() / "ovara";
    if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER") || !fs::exists(binary)) {
        std::fprintf(stderr, "needs %s and the services of scripts/test-services (DISPLAY, PULSE_SERVER)\n",
                     binary.c_str());
        return 1;
    }
    std::printf("one PocketSphinx decoder (en-us), alone: %.1f MB\n", decoderAloneMb());

    const fs::path home = fs::temp_directory_path() / ("ovara-memory-" + std::to_string(getpid()));
    fs::create_directories(home);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const double idle = settledMb(pid, std::chrono::seconds(3), std::chrono::seconds(30));
    std::printf("idle after start:        %.1f MB resident\n", idle);

    std::system("xdotool key alt+t");
    const std::string play = "paplay --raw --rate=16000 --channels=1 --format=s16le "
                             "/usr/share/pocketsphinx/test/data/goforward.raw";
    double listening = 0;
    for (int i = 0; i < 4; ++i) {
        std::system(play.c_str());
        listening = std::max(listening, memoryMb(pid));
    }
    listening = std::max(listening, settledMb(pid, std::chrono::seconds(2), std::chrono::seconds(10)));
    const double peak = memoryMb(pid, "VmHWM");
    std::printf("listening to speech:     %.1f MB resident (peak %.1f MB)\n", listening, peak);
    std::printf("goal for the listening program, 150 MB: %s\n", listening > 0 && listening <= 150 ? "met" : "NOT met");

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    fs::remove_all(home);
    return 0;
}
