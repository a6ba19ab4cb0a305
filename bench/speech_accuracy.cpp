// Recognition people can read, on the English sets of bench/fetch-speech-sets:
// word error rate, real-time factor, first-utterance error rate and the delay
// from a word played to the first text that shows it, for each set, the sets
// settings were chosen on, and the held-out sets, with Ovara's chosen
// settings and PocketSphinx's defaults side by side.
//
// Each set is played as the app hears it: sessions of four recordings with a
// second of quiet after each, fed to the decoder in 85 ms blocks (a 4096-frame
// capture buffer at 48 kHz) through the listener the back ends use. A session
// starts from a fresh cepstral mean: the model's own for the defaults, the
// one the previous session ended with for the chosen settings (what the app
// stores between runs). Decoding is timed in CPU time of the decoding thread,
// so a loaded machine does not change the figures. Latency runs on a
// simulated clock: a block arrives when its last sample has been captured and
// its texts appear once the decoder, busy with earlier blocks, has processed it.
// On that clock also: a recording's last word to its final text, and how many
// finals each recording (one sentence or phrase) was split into.
//
//   bench/fetch-speech-sets && build/.../speech_accuracy [--candidates]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "linux/pocketsphinx/PocketSphinxEngine.h"
#include "linux/pocketsphinx/PocketSphinxListener.h"
#include "SpeechSets.h"
#include "live_speech/WordTiming.h"

using namespace ovara;
using namespace ovara::testing;
using namespace ovara::bench;

namespace {

constexpr std::size_t kBlock = 1365;  // 4096 frames at 48 kHz, in 16 kHz samples
constexpr std::size_t kPause = 16000;
constexpr std::size_t kSessionLength = 4;

// CPU time of the calling thread: what a decode costs on one core of its
// own, whatever else the machine is running.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Score {
    std::size_t errors = 0, words = 0, firstErrors = 0, firstWords = 0;
    double decodeSeconds = 0, audioSeconds = 0;
    std::vector<double> latencies;
    std::size_t timedWords = 0;
    std::vector<double> endToFinal;  // a recording's last word -> its first final
    std::size_t finals = 0, recordings = 0;

    void add(const Score& o) {
        errors += o.errors;
        words += o.words;
        firstErrors += o.firstErrors;
        firstWords += o.firstWords;
        decodeSeconds += o.decodeSeconds;
        audioSeconds += o.audioSeconds;
        latencies.insert(latencies.end(), o.latencies.begin(), o.latencies.end());
        timedWords += o.timedWords;
        endToFinal.insert(endToFinal.end(), o.endToFinal.begin(), o.endToFinal.end());
        finals += o.finals;
        recordings += o.recordings;
    }
    double finalsPerRecording() const {
        return recordings ? static_cast<double>(finals) / static_cast<double>(recordings) : 0;
    }
    static double pct(std::size_t a, std::size_t b) { return b ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0; }
    double wer() const { return pct(errors, words); }
    double firstWer() const { return pct(firstErrors, firstWords); }
    double laterWer() const { return pct(errors - firstErrors, words - firstWords); }
    double rtf() const { return audioSeconds > 0 ? decodeSeconds / audioSeconds : 0; }
};

struct Config {
    std::string name;
    std::vector<std::string> tuning;
    bool carryMean;
};

// Plays one set through a decoder of `engine`, session by session.
Score run(pocketsphinx::PocketSphinxEngine& engine, const pocketsphinx::PocketSphinxModel& model, const Set& set,
          bool carryMean, std::vector<float>& stored, const std::vector<float>& modelMean) {
    Score score;
    engine.decodeQueue().execute([&] {
        auto& decoder = engine.decoder(model);
        for (std::size_t first = 0; first < set.recordings.size(); first += kSessionLength) {
            decoder.endUtterance();
            decoder.setCepstralMean(carryMean && !stored.empty() ? stored : modelMean);
            const std::size_t last = std::min(first + kSessionLength, set.recordings.size());
            double clock = 0;  // when the decoder is free, in session seconds
            std::size_t current = first;
            std::vector<double> fileStarts;
            std::vector<std::vector<std::string>> heard(last - first);
            std::vector<WordShowing> showing;
            for (std::size_t i = first; i < last; ++i) showing.emplace_back(set.recordings[i].wordEnds);
            struct Text {
                std::string text;
                bool isFinal;
            };
            std::vector<Text> pending;  // texts of the block being decoded
            std::vector<bool> finalised(last - first, false);
            pocketsphinx::PocketSphinxListener listener(
                engine, model, {true, 0},
                {[&](const std::string& text) { pending.push_back({text, false}); },
                 [&](const std::string& text) { pending.push_back({text, true}); }, nullptr});
            // A block's texts appear when its decoding ends.
            auto publish = [&] {
                const std::size_t k = current - first;
                for (const auto& t : pending) {
                    showing[k].text(t.text, t.isFinal, clock - fileStarts[k]);
                    if (!t.isFinal) continue;
                    for (auto& w : wordsOf(t.text)) heard[k].push_back(w);
                    ++score.finals;
                    const auto& ends = set.recordings[current].wordEnds;
                    const double lastWord = ends.empty() ? -1 : ends.back().endSeconds;
                    if (!finalised[k] && lastWord >= 0 && clock - fileStarts[k] >= lastWord) {
                        finalised[k] = true;
                        score.endToFinal.push_back(clock - fileStarts[k] - lastWord);
                    }
                }
                pending.clear();
            };
            listener.begin({});
            std::size_t fed = 0;  // session samples
            for (current = first; current < last; ++current) {
                auto audio = set.recordings[current].samples;
                audio.resize(audio.size() + kPause, 0.0f);
                fileStarts.push_back(static_cast<double>(fed) / 16000);
                std::vector<std::int16_t> pcm(kBlock);
                for (std::size_t at = 0; at < audio.size(); at += kBlock) {
                    const std::size_t n = std::min(kBlock, audio.size() - at);
                    const double arrival = static_cast<double>(fed + at + n) / 16000;
                    for (std::size_t i = 0; i < n; ++i)
                        pcm[i] = static_cast<std::int16_t>(std::clamp(audio[at + i] * 32768.0f, -32768.0f, 32767.0f));
                    const double begin = threadSeconds();
                    listener.feed(pcm.data(), n);
                    const double took = threadSeconds() - begin;
                    clock = std::max(arrival, clock) + took;
                    score.decodeSeconds += took;
                    publish();
                }
                fed += audio.size();
            }
            --current;
            listener.finish();
            publish();
            score.audioSeconds += static_cast<double>(fed) / 16000;
            for (std::size_t i = first; i < last; ++i) {
                const auto& r = set.recordings[i];
                const std::size_t errors = editDistance(heard[i - first], r.words);
                score.errors += errors;
                score.words += r.words.size();
                if (i == first) {
                    score.firstErrors += errors;
                    score.firstWords += r.words.size();
                }
                auto latencies = showing[i - first].latencies();
                score.latencies.insert(score.latencies.end(), latencies.begin(), latencies.end());
                score.timedWords += r.wordEnds.size();
                ++score.recordings;
            }
            stored = decoder.cepstralMean();
        }
    });
    engine.decodeQueue().drain();
    return score;
}

// How many finals two librivox sentences become with `pause` seconds of
// digital silence between the speech of the one and of the other.
struct PauseSplit {
    double quietSeconds = 0;
    std::size_t finals = 0;
};
PauseSplit splitAt(pocketsphinx::PocketSphinxEngine& engine, const pocketsphinx::PocketSphinxModel& model, double pause) {
    const std::string dir = kSpeechTestData + "/librivox/sense_and_sensibility_01_austen_64kb-";
    const auto first = readWav16k(dir + "0880.wav"), second = readWav16k(dir + "0930.wav");
    PauseSplit split;
    if (first.empty() || second.empty()) return split;
    auto loud = [](const std::vector<float>& v) {
        float peak = 0;
        for (float x : v) peak = std::max(peak, std::abs(x));
        return peak / 10;
    };
    std::size_t end = first.size(), begin = 0;
    while (end > 0 && std::abs(first[end - 1]) <= loud(first)) --end;
    while (begin < second.size() && std::abs(second[begin]) <= loud(second)) ++begin;
    // Each recording's own quiet ends are cut, so the pause is all the quiet.
    std::vector<float> audio(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(end));
    audio.resize(audio.size() + static_cast<std::size_t>(pause * 16000), 0.0f);
    audio.insert(audio.end(), second.begin() + static_cast<std::ptrdiff_t>(begin), second.end());
    audio.resize(audio.size() + kPause, 0.0f);
    split.quietSeconds = pause;
    engine.decodeQueue().execute([&] {
        pocketsphinx::PocketSphinxListener listener(engine, model, {false, 0},
                                                    {nullptr, [&](const std::string&) { ++split.finals; }, nullptr});
        listener.begin({});
        std::vector<std::int16_t> pcm(kBlock);
        for (std::size_t at = 0; at < audio.size(); at += kBlock) {
            const std::size_t n = std::min(kBlock, audio.size() - at);
            for (std::size_t i = 0; i < n; ++i)
                pcm[i] = static_cast<std::int16_t>(std::clamp(audio[at + i] * 32768.0f, -32768.0f, 32767.0f));
            listener.feed(pcm.data(), n);
        }
        listener.finish();
    });
    engine.decodeQueue().drain();
    return split;
}

void print(const std::string& label, const std::vector<Score>& scores, const std::vector<Config>& configs) {
    std::printf("%-22s", label.c_str());
    for (std::size_t c = 0; c < configs.size(); ++c) {
        const Score& s = scores[c];
        std::printf(" | %5.1f %5.1f %5.1f %5.3f %4.0f %4.0f %4.2f", s.wer(), s.firstWer(), s.laterWer(), s.rtf(),
                    1000 * median(s.latencies), 1000 * median(s.endToFinal), s.finalsPerRecording());
    }
    std::printf("   (%zu words)\n", scores.front().words);
}

}  // namespace

int main(int argc, char** argv) {
    const bool candidates = argc > 1 && std::string(argv[1]) == "--candidates";
    const auto loaded = modelAndSets();
    if (!loaded) return 1;
    const auto model = std::optional(loaded->first);
    const auto& sets = loaded->second;
    std::vector<Config> configs = {{"chosen", pocketsphinx::PocketSphinxEngine::defaultTuning(), true},
                                   {"defaults", {}, false}};
    if (candidates) {
        configs.push_back({"chosen-no-carry", pocketsphinx::PocketSphinxEngine::defaultTuning(), false});
        configs.push_back({"one-pass", {"-fwdflat", "no", "-bestpath", "no", "-maxhmmpf", "3000", "-maxwpf", "10"}, true});
        configs.push_back({"wide-beam", {"-maxhmmpf", "10000", "-maxwpf", "20", "-beam", "1e-60"}, true});
        // The earlier choice: every pass, and PocketSphinx's 0.5 s of quiet
        // before the end of speech; then with the shorter quiet alone.
        configs.push_back({"three-passes-0.5s", {"-maxhmmpf", "3000", "-maxwpf", "10"}, true});
        configs.push_back({"three-passes-0.35s", {"-maxhmmpf", "3000", "-maxwpf", "10", "-vad_postspeech", "35"}, true});
        // Cheaper decoding on top of the chosen settings: fewer Gaussians a
        // frame, phone look-ahead, fewer active HMMs, narrower beams.
        const auto chosenWith = [](std::vector<std::string> more) {
            auto tuning = pocketsphinx::PocketSphinxEngine::defaultTuning();
            for (std::size_t i = 0; i + 1 < more.size(); i += 2) {
                auto at = std::find(tuning.begin(), tuning.end(), more[i]);
                if (at != tuning.end() && std::next(at) != tuning.end()) {
                    *std::next(at) = more[i + 1];
                } else {
                    tuning.push_back(more[i]);
                    tuning.push_back(more[i + 1]);
                }
            }
            return tuning;
        };
        configs.push_back({"topn-2", chosenWith({"-topn", "2"}), true});
        configs.push_back({"pl-window-5", chosenWith({"-pl_window", "5"}), true});
        configs.push_back({"maxhmmpf-1500", chosenWith({"-maxhmmpf", "1500"}), true});
        configs.push_back({"beams-1e-40", chosenWith({"-beam", "1e-40", "-wbeam", "1e-25"}), true});
    }
    const std::vector<double> pauses = {0.2, 0.3, 0.4, 0.5, 0.6, 0.8};
    std::vector<std::vector<PauseSplit>> splits(configs.size());  // per config, per pause
    std::map<std::string, std::vector<Score>> rows;  // label -> score per config
    const std::vector<std::string> groups = {"[tuning sets]", "[held-out sets]", "[human]", "[synthetic]", "[all]"};
    // Each configuration decodes on its own engine and core, all at once.
    std::vector<std::future<std::vector<Score>>> runs;
    for (std::size_t c = 0; c < configs.size(); ++c)
        runs.push_back(std::async(std::launch::async, [&sets, &model, &pauses, &split = splits[c], config = configs[c]] {
            {
                // Its own decoder, so the sets start from the model's own mean.
                pocketsphinx::PocketSphinxEngine probe(pocketsphinx::PocketSphinxModels(), config.tuning);
                for (double pause : pauses) split.push_back(splitAt(probe, *model, pause));
            }
            pocketsphinx::PocketSphinxEngine engine(pocketsphinx::PocketSphinxModels(), config.tuning);
            std::vector<float> modelMean;
            engine.decodeQueue().execute([&] { modelMean = engine.decoder(*model).cepstralMean(); });
            engine.decodeQueue().drain();
            std::vector<float> stored;
            std::vector<Score> scores;
            for (const auto& set : sets) scores.push_back(run(engine, *model, set, config.carryMean, stored, modelMean));
            return scores;
        }));
    for (auto& r : runs) {
        const auto scores = r.get();
        std::map<std::string, Score> group;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            const auto& set = sets[i];
            rows[set.name + (set.heldOut ? " (held out)" : "")].push_back(scores[i]);
            group[set.heldOut ? groups[1] : groups[0]].add(scores[i]);
            group[set.kind == "human" ? groups[2] : groups[3]].add(scores[i]);
            group[groups[4]].add(scores[i]);
        }
        for (const auto& g : groups) rows[g].push_back(group[g]);
    }
    std::printf("%-22s", "set");
    for (const auto& c : configs) std::printf(" | %-39s", c.name.c_str());
    std::printf("\n%-22s", "");
    for (std::size_t c = 0; c < configs.size(); ++c)
        std::printf(" | %5s %5s %5s %5s %4s %4s %4s", "WER", "first", "later", "RTF", "ms", "end", "fin");
    std::printf("\n");
    for (const auto& set : sets) {
        const std::string label = set.name + (set.heldOut ? " (held out)" : "");
        print(label, rows[label], configs);
    }
    for (const auto& g : groups) print(g, rows[g], configs);
    std::printf("\nfinals of two sentences by the quiet between them (1 = one final for both)\n%-22s", "quiet between, s");
    for (const auto& c : configs) std::printf(" | %-39s", c.name.c_str());
    std::printf("\n");
    for (std::size_t p = 0; p < pauses.size(); ++p) {
        std::printf("%-22.2f", splits.front()[p].quietSeconds);
        for (std::size_t c = 0; c < configs.size(); ++c) std::printf(" | %-39zu", splits[c][p].finals);
        std::printf("\n");
    }
    std::printf("WER, first- and later-utterance WER in %%; RTF on one core; ms = median word-to-text delay;\n"
                "end = median last word -> final in ms; fin = finals per recording (above 1: a sentence was split)\n");
    return 0;
}
