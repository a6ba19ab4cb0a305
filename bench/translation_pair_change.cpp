// Main thread. Time from a change of the language pair to the first caption
// translated in the new pair, through AppState, the download panel's logic,
// the translation-session hand-over and real Apertium (capture and speech
// are scripted: one final transcript as soon as a session listens).
//
// Installed: English-Portuguese and English-Spanish alternate while a session
// runs (the restart half a second after the change is part of the time).
// Downloaded: English-French into an empty data folder, from Debian's archive,
// changed while no session runs; the session starts when the download is done.
// Prints the median and the stages of each case, what one refresh of the
// installed languages costs, and the memory of this process and of its
// Apertium programs after the changes.
//
// Why no spare session is kept warm for the previous pair: the new pair's
// programs start at the change, beside the old session, and are warm well
// before the restart half a second later; a spare would keep a second set of
// programs (about 110 MB for English-Spanish) for no visible gain. Goal for
// an installed pack: first caption within 1 s of the change.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "ShippedProcess.h"
#include "app/AppState.h"
#include "app/LanguageDownloadWindow.h"
#include "fakes/FakeAudioRouting.h"
#include "fakes/FakeLanguageDownloads.h"
#include "fakes/FakeSessionServices.h"
#include "linux/apertium/ApertiumTranslationServices.h"
#include "runtime/RealtimeMainQueue.h"
#include "translation/TranslationSessionHandOver.h"

using namespace ovara;
namespace fs = std::filesystem;
using L = SupportedLanguage;

namespace {

constexpr const char* kSpoken = "The cat is on the table.";

double ms(TimePoint from, TimePoint to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

// This process's own resident size, in MB.
double ownResidentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return -1;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Bench {
    explicit Bench(const fs::path& data) {
        apertium::ApertiumOptions options;
        options.installDirectory = data.string();
        services = std::make_unique<apertium::ApertiumTranslationServices>(options);
        panel = std::make_unique<LanguageDownloadWindow>(queue, *services, surface);
        auto routing = std::make_unique<fakes::FakeAudioRouting>();
        router = routing.get();
        auto environment = session.environment(queue, preferences, localizer, *services, systemInfo, std::move(routing));
        environment.downloadPanel = panel.get();
        state = std::make_unique<AppState>(std::move(environment));
        handOver = std::make_unique<TranslationSessionHandOver>(
            queue, *services,
            TranslationSessionHandOver::Source{state->translationTrigger, state->translationConfig,
                                               [this](TranslationSessionPtr s, TranslationSessionConfiguration c) {
                                                   state->onTranslationSessionReady(std::move(s), std::move(c));
                                               }});
        handOver->start();
    }
    ~Bench() {
        handOver.reset();
        state.reset();
        panel.reset();
        services.reset();
    }

    bool listen() {
        state->startListening();
        return queue.runUntil([&] { return state->isListening.peek(); }, std::chrono::seconds(10));
    }
    // Says one sentence as soon as a session listens, and waits for its
    // caption to show in the expected language; false on timeout.
    bool speakUntilTranslated(const std::string& expected, std::chrono::seconds limit) {
        if (!queue.runUntil([&] { return state->isListening.peek(); }, limit)) return false;
        router->onFinalTranscript(kSpoken);
        return queue.runUntil([&] { return state->currentTranslation.peek().find(expected) != std::string::npos; },
                              limit);
    }

    RealtimeMainQueue queue;
    InMemoryPreferencesStore preferences;
    EnglishLocalizer localizer;
    FixedSystemInfo systemInfo;
    fakes::FakeSessionServices session;
    fakes::FakeAudioRouting* router = nullptr;
    fakes::FakeLanguageDownloadSurface surface;
    std::unique_ptr<apertium::ApertiumTranslationServices> services;
    std::unique_ptr<LanguageDownloadWindow> panel;
    std::unique_ptr<AppState> state;
    std::unique_ptr<TranslationSessionHandOver> handOver;
};

fs::path scratch(const std::string& name) {
    fs::path path = fs::temp_directory_path() / ("ovara-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    return path;
}

int installedCase() {
    const fs::path data = scratch("installed");
    Bench bench(data);
    AppState& state = *bench.state;
    state.languagePair = LanguagePair{L::english, L::portuguese};
    if (!bench.listen() || !bench.speakUntilTranslated("O gato", std::chrono::seconds(20))) {
        std::printf("installed: English-Portuguese does not translate here\n");
        return 1;
    }
    std::vector<double> totals;
    for (int run = 0; run < 6; ++run) {
        const bool toSpanish = run % 2 == 0;
        const TimePoint start = Clock::now();
        state.languagePair = LanguagePair{L::english, toSpanish ? L::spanish : L::portuguese};
        state.onLanguagePairChanged();
        if (!bench.speakUntilTranslated(toSpanish ? "El gato" : "O gato", std::chrono::seconds(20))) {
            std::printf("installed: no caption in the new pair\n");
            return 1;
        }
        totals.push_back(ms(start, Clock::now()));
    }
    std::printf("installed pack: pair change to first translated caption, median %.0f ms (runs:", median(totals));
    for (double t : totals) std::printf(" %.0f", t);
    std::printf("); of it the restart delay after a change is %.0f ms\n", AppState::kLanguageRestartSeconds * 1000);
    std::printf("memory after the changes: this process %.0f MB resident, its Apertium programs' share %.0f MB\n",
                ownResidentMb(), bench::childrenShareMb(::getpid()));
    fs::remove_all(data);
    return 0;
}

int downloadedCase() {
    std::vector<double> totals, toPanel, downloading, afterDownload;
    for (int run = 0; run < 2; ++run) {
        const fs::path data = scratch("download");
        Bench bench(data);
        AppState& state = *bench.state;
        if (bench.services->status("en", "fr") == LanguageAvailabilityStatus::installed) {
            std::printf("downloaded: French is installed system-wide; nothing to download\n");
            return 0;
        }
        const TimePoint start = Clock::now();
        state.languagePair = LanguagePair{L::english, L::french};
        state.onLanguagePairChanged();
        bench.queue.runUntil([&] { return bench.surface.presentCount > 0; }, std::chrono::seconds(10));
        const TimePoint shown = Clock::now();
        if (!bench.queue.runUntil([&] { return bench.surface.done; }, std::chrono::seconds(180))) {
            std::printf("downloaded: the download did not finish\n");
            return 1;
        }
        const TimePoint downloaded = Clock::now();
        if (!bench.listen() || !bench.speakUntilTranslated("chat", std::chrono::seconds(30))) {
            std::printf("downloaded: no caption in the new pair\n");
            return 1;
        }
        const TimePoint captioned = Clock::now();
        totals.push_back(ms(start, captioned));
        toPanel.push_back(ms(start, shown));
        downloading.push_back(ms(shown, downloaded));
        afterDownload.push_back(ms(downloaded, captioned));
        fs::remove_all(data);
    }
    std::printf("downloaded pack (apertium-fr-es): pair change to first translated caption, median %.0f ms; "
                "to the panel %.0f ms, download and install %.0f ms, session start and caption %.0f ms\n",
                median(totals), median(toPanel), median(downloading), median(afterDownload));
    return 0;
}

}  // namespace

// What a fresh Apertium session costs before its first caption: it starts
// with every pair change, so it bounds the installed case from below.
void coldSessionCase() {
    std::vector<double> firsts;
    apertium::ApertiumTranslationServices services;
    for (const char* target : {"es", "pt-BR", "es"}) {
        const TimePoint start = Clock::now();
        auto session = services.makeApertiumSession({"en", target, std::nullopt});
        session->translateAndWait(kSpoken);
        firsts.push_back(ms(start, Clock::now()));
    }
    std::printf("fresh Apertium session to its first translation: median %.0f ms\n", median(firsts));
}

// What one installed-language refresh asks of Apertium: every language with
// English, both ways (36 questions). A start of listening waits for it.
void availabilityCase() {
    apertium::ApertiumOptions options;
    options.installDirectory = scratch("availability").string();
    apertium::ApertiumTranslationServices services(options);
    std::vector<double> refreshes;
    for (int run = 0; run < 5; ++run) {
        const TimePoint start = Clock::now();
        for (L l : language::allCases()) {
            if (l == L::english) continue;
            const std::string code(language::rawValue(l));
            (void)services.status("en", code);
            (void)services.status(code, "en");
        }
        refreshes.push_back(ms(start, Clock::now()));
    }
    std::printf("availability of every language with English (36 questions): median %.1f ms\n", median(refreshes));
}

int main() {
    availabilityCase();
    coldSessionCase();
    int failed = installedCase();
    failed |= downloadedCase();
    return failed;
}
