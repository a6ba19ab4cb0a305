// Main thread. CPU of the shipped program, as a share of one core, from
// /proc/<pid>/stat (utime + stime) over a window: collapsed (goal at most
// 0.5 %), listening to silence (at most 2 %) and translating speech into
// Spanish (at most 20 %), with its resident size while translating and the
// proportional share of its Apertium programs (goal for both at most 150 MB).
//
//   eval "$(scripts/test-services start)"; build/.../app_cpu [path/to/ovara] [window seconds, default 20]
#include <cstdio>
#include <string>
#include <thread>

#include "ShippedProcess.h"

using namespace ovara::bench;

namespace {

const std::string kSpeech = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-";

// Share of one core used over `window` while `during` runs (it may return
// early; the rest of the window is waited out).
template <class During>
double coreShare(pid_t pid, double window, During during) {
    const auto begin = Clock::now();
    const double before = cpuSeconds(pid);
    during();
    std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(window)));
    const double used = cpuSeconds(pid) - before;
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    return before < 0 || used < 0 ? -1 : 100.0 * used / elapsed;
}

const char* verdict(double value, double goal) { return value >= 0 && value <= goal ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
    const fs::path binary = shippedBinary(argc, argv);
    const double window = argc > 2 ? std::atof(argv[2]) : 20.0;
    if (!servicesReady(binary)) return 1;

    ShippedProcess app(binary, "es", "");
    if (!app.waitFor([&] { return readFile(app.log()).find("global hotkey bound") != std::string::npos; }, 20)) {
        std::fprintf(stderr, "the program did not start; log:\n%s\n", readFile(app.log()).c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up work settles
    const double collapsed = coreShare(app.pid(), window, [] {});
    std::printf("collapsed:                 %5.2f %% of a core (goal 0.5 %%: %s)\n", collapsed, verdict(collapsed, 0.5));

    if (!app.startListening()) {
        std::fprintf(stderr, "listening did not start; log:\n%s\n", readFile(app.log()).c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the model is loaded, the pill has opened
    const double silence = coreShare(app.pid(), window, [] {});
    std::printf("listening to silence:      %5.2f %% of a core (goal 2 %%: %s)\n", silence, verdict(silence, 2.0));

    double resident = 0, children = 0;
    const double speech = coreShare(app.pid(), window, [&] {
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(window - 4));
        for (int i = 0; Clock::now() < until; ++i) {
            play(kSpeech + (i % 2 ? "0880" : "0870") + ".wav");
            resident = std::max(resident, residentMb(app.pid()));
            children = std::max(children, childrenShareMb(app.pid()));
        }
    });
    std::printf("translating speech:        %5.2f %% of a core (goal 20 %%: %s)\n", speech, verdict(speech, 20.0));
    std::printf("resident while translating: %5.1f MB (peak %.1f MB; goal 150 MB: %s)\n", resident,
                residentMb(app.pid(), "VmHWM"), verdict(resident, 150.0));
    std::printf("its Apertium programs' share: %5.1f MB (with Ovara %.1f MB; goal 150 MB: %s)\n", children,
                resident + children, verdict(resident + children, 150.0));
    return 0;
}
