// Main thread. Time from a change of the language pair to the first caption
// translated in the new pair, through AppState, the download panel's logic,
// the translation-session hand-over and real Apertium (capture and speech
// are scripted: one final transcript as soon as a session listens).
//
// Installed: English-Portuguese and English-Spanish alternate while a session
// runs (the restart half a second after the change is part of the time).
// Downloaded: English-French into an empty data folder, from Debian's archive,
// changed while no session runs; the session starts when the download is done.
// Prints the median and the stages of each case.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

int main() {
    coldSessionCase();
    int failed = installedCase();
    failed |= downloadedCase();
    return failed;
}
