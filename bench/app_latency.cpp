// Word latency through the whole app: from the last sample of a spoken word
// to the interim text holding that word in AppState's currentTranscript.
//
// The recording is fed as the microphone would deliver it: 48 kHz mono
// buffers of 4096 frames, each handed over when it is full, at real-time
// pace, into the real AudioRouter, SpeechRecognizerWrapper and PocketSphinx
// (only the capture engine is scripted). Where each word ends comes from a
// full offline decode of the same recording with the same model (its word
// segments, 10 ms frames). A word of that decode counts as shown when an
// interim text first holds it in order: the decode's words are matched to
// the text's, each after the one matched before it (live and offline decodes
// differ a little: the live one may add a word, a word the text never holds
// is left out). The time runs from the word's last
// sample at real-time pace, so the wait for a buffer to fill is included.
#include <benchmark/benchmark.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/RealApp.h"
#include "fakes/FakeAudioEngine.h"
#include "live_audio/PrivatePulseServer.h"
#include "live_speech/SpeechAudio.h"
#include "runtime/RealtimeMainQueue.h"

using namespace ovara;

namespace {

constexpr double kRate = 48000;
constexpr std::uint32_t kFrames = 4096;
constexpr double kSpeechRate = 16000;

const char* const kRecordings[] = {"sense_and_sensibility_01_austen_64kb-0870",
                                   "sense_and_sensibility_01_austen_64kb-0920"};

// 16 kHz mono 16-bit PCM WAV samples, as floats.
std::vector<float> readWav16k(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0) return {};
    char id[4];
    std::uint32_t size = 0;
    while (in.read(id, 4) && in.read(reinterpret_cast<char*>(&size), 4)) {
        if (std::memcmp(id, "data", 4) != 0) {
            in.seekg(size + (size & 1), std::ios::cur);
            continue;
        }
        std::vector<std::int16_t> pcm(size / 2);
        in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
        std::vector<float> samples(pcm.size());
        std::transform(pcm.begin(), pcm.end(), samples.begin(), [](std::int16_t s) { return s / 32768.0f; });
        return samples;
    }
    return {};
}

struct TimedWord {
    std::string word;
    double endSeconds;  // after the recording's first sample
};

// The recording's words and where each ends, from a full offline decode.
std::vector<TimedWord> wordEnds(const pocketsphinx::PocketSphinxModel& model, const std::vector<float>& samples) {
    struct ConfigDeleter {
        void operator()(cmd_ln_t* c) const { cmd_ln_free_r(c); }
    };
    struct DecoderDeleter {
        void operator()(ps_decoder_t* ps) const { ps_free(ps); }
    };
    std::unique_ptr<cmd_ln_t, ConfigDeleter> config(
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(), "-lm", model.languageModel.c_str(),
                    "-dict", model.dictionary.c_str(), "-logfn", "/dev/null", nullptr));
    if (!config) return {};
    std::unique_ptr<ps_decoder_t, DecoderDeleter> ps(ps_init(config.get()));
    if (!ps) return {};
    std::vector<std::int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(),
                   [](float s) { return static_cast<std::int16_t>(std::clamp(s * 32768.0f, -32768.0f, 32767.0f)); });
    ps_start_utt(ps.get());
    ps_process_raw(ps.get(), pcm.data(), pcm.size(), FALSE, TRUE);
    ps_end_utt(ps.get());
    std::vector<TimedWord> words;
    for (ps_seg_t* seg = ps_seg_iter(ps.get()); seg; seg = ps_seg_next(seg)) {
        std::string word = ps_seg_word(seg);
        if (word.empty() || word.front() == '<' || word.front() == '[') continue;  // silence, noise
        if (auto variant = word.find('('); variant != std::string::npos) word.erase(variant);
        int start = 0;
        int end = 0;
        ps_seg_frames(seg, &start, &end);
        words.push_back({testing::lowercase(word), (end + 1) / 100.0});
    }
    return words;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(testing::lowercase(text));
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void BM_WordToInterimTranscript(benchmark::State& state) {
    const std::string recording = kRecordings[state.range(0)];
    const auto samples = readWav16k(testing::kSpeechTestData + "/librivox/" + recording + ".wav");
    testing::PrivatePulseServer server;
    if (samples.empty() || !server.running()) {
        state.SkipWithError("needs pocketsphinx-testdata and PulseAudio");
        return;
    }
    RealtimeMainQueue queue;
    fakes::FakeAudioEngineFactory microphone;
    microphone.inputFormat = AudioFormat::monoFloat(kRate);
    testing::RealApp app(queue, server.server(), &microphone);
    auto model = app.speechEngine.models().modelFor("en-US");
    if (!model) {
        state.SkipWithError("needs pocketsphinx-en-us");
        return;
    }
    const auto words = wordEnds(*model, samples);
    const auto buffers = testing::captureBuffers(samples, kRate, kFrames, 2.0);
    AppState& appState = app.makeDelegate().appState();
    app.delegate->applicationDidFinishLaunching();
    appState.audioSource = AudioSource::mic;
    app.waitForSpeechEngine();  // the model load is start-up's, not this measure's

    std::vector<double> latencies;
    std::size_t matched = 0;
    for (auto _ : state) {
        appState.startListening();
        if (!queue.runUntil([&] { return appState.isListening.peek(); }, std::chrono::seconds(10))) {
            state.SkipWithError(appState.errorMessage.peek().value_or("listening did not start").c_str());
            return;
        }
        const auto begin = Clock::now() + std::chrono::milliseconds(20);
        std::atomic<bool> stop{false};
        std::thread capture([&] {
            for (std::size_t i = 0; i < buffers.size() && !stop; ++i) {
                // A buffer is handed over once its last frame has been captured.
                std::this_thread::sleep_until(begin + std::chrono::duration_cast<Duration>(
                                                          std::chrono::duration<double>((i + 1) * kFrames / kRate)));
                microphone.deliver(buffers[i]);
            }
        });
        std::vector<std::optional<TimePoint>> shownAt(words.size());
        std::string seen;
        const double total = static_cast<double>(buffers.size()) * kFrames / kRate;
        queue.runUntil(
            [&] {
                const std::string& text = appState.currentTranscript.peek();
                if (text == seen) return false;
                seen = text;
                const auto now = Clock::now();
                const auto heard = wordsOf(text);
                std::size_t from = 0;
                for (std::size_t k = 0; k < words.size(); ++k) {
                    auto at = std::find(heard.begin() + static_cast<std::ptrdiff_t>(from), heard.end(), words[k].word);
                    if (at == heard.end()) continue;
                    from = static_cast<std::size_t>(at - heard.begin()) + 1;
                    if (!shownAt[k]) shownAt[k] = now;
                }
                return false;
            },
            std::chrono::duration_cast<Duration>(std::chrono::duration<double>(total + 1.0)));
        stop = true;
        capture.join();
        for (std::size_t k = 0; k < words.size(); ++k) {
            if (!shownAt[k]) continue;
            const auto spoken = begin + std::chrono::duration_cast<Duration>(
                                            std::chrono::duration<double>(words[k].endSeconds));
            latencies.push_back(std::chrono::duration<double, std::milli>(*shownAt[k] - spoken).count());
            ++matched;
        }
        appState.stopListening();
        queue.runUntil([&] { return !appState.isListening.peek(); }, std::chrono::seconds(5));
    }
    state.counters["median_ms"] = median(latencies);
    state.counters["words"] = static_cast<double>(words.size());
    state.counters["matched"] = static_cast<double>(matched) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WordToInterimTranscript)
    ->ArgName("recording")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
