// Main thread. Speech to pixels with the shipped program: from the last sample
// of a played word to the first caption frame that draws it. Goal: median at
// most 0.35 s on an idle machine.
//
// Five librivox sentences are played one by one while the program listens,
// with 4.5 s of silence after each so its final result lands before the next
// begins, on four roads: into the system sink with the audio source "Both"
// (as every run starts), into the system sink with System alone, into the
// microphone's sink with Mic alone, and into the microphone's sink with Both
// (`ovara --source` chooses the source). Where each word ends comes from an
// offline decode of the recording. The recording's first sample is placed by
// when the program captured its first sound (each capture logs that onset,
// category ovara.audio), less where that sound lies in the recording, so
// paplay's own start-up (10-250 ms) does not count; without that line it
// falls back to when paplay was started. The caption view logs every frame it
// draws (category ovara.frames), and the transcript log gives when each final
// result and its translation were ready, all on the monotonic clock. English
// -> English (nothing to translate) times the words; English -> Spanish
// splits a sentence's last word to its drawn translation into recogniser,
// translation and drawing.
//
//   eval "$(scripts/test-services start)"; build/.../speech_to_pixels [path/to/ovara] [road number ...]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ShippedProcess.h"
#include "audio/AudioLevel.h"
#include "linux/pocketsphinx/PocketSphinxModels.h"
#include "live_speech/WordTiming.h"

using namespace ovara;
using namespace ovara::bench;

namespace {

const char* const kSentences[] = {"0870", "0880", "0890", "0920", "0930"};

struct Line {
    double at;  // seconds on the monotonic clock
    std::string text;
};

struct Log {
    std::vector<Line> frames, finals, translations, onsets;
};

// "<seconds> <category>: <message>" lines; a frame's own microsecond stamp
// is more precise than the line's millisecond one.
Log parse(const std::string& text) {
    Log log;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        auto take = [&](const std::string& marker, std::vector<Line>& into, bool stamped) {
            const auto at = line.find(marker);
            if (at == std::string::npos) return;
            std::string rest = line.substr(at + marker.size());
            double seconds = std::atof(line.c_str());
            if (stamped) {
                const auto space = rest.find(' ');
                seconds = std::atof(rest.c_str()) / 1e6;
                rest = space == std::string::npos ? "" : rest.substr(space + 1);
            }
            into.push_back({seconds, rest});
        };
        take("ovara.frames: drew ", log.frames, true);
        take("ovara.transcript: final: ", log.finals, false);
        take("ovara.transcript: translation: ", log.translations, false);
        take(": sound begins ", log.onsets, false);
    }
    // An onset line says how far before the end of its cycle the sound began.
    for (Line& onset : log.onsets) {
        int frames = 0, rate = 0;
        if (std::sscanf(onset.text.c_str(), "%d frames at %d Hz", &frames, &rate) == 2 && rate > 0)
            onset.at -= static_cast<double>(frames) / rate;
    }
    return log;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

void report(const char* what, const std::vector<double>& seconds) {
    std::printf("  %-44s median %4.0f ms  p10 %4.0f  p90 %4.0f  (n=%zu)\n", what, 1000 * testing::median(seconds),
                1000 * percentile(seconds, 0.1), 1000 * percentile(seconds, 0.9), seconds.size());
}

const Line* firstIn(const std::vector<Line>& lines, double from, double to) {
    for (const Line& l : lines)
        if (l.at >= from && l.at < to) return &l;
    return nullptr;
}

// A caption shows a long text two lines a page: a frame draws a final text
// when it shows the text's last page, its words all ending the text.
bool drawsEndOf(const std::string& frame, const std::string& text) {
    const auto shown = testing::wordsOf(frame);
    const auto words = testing::wordsOf(text);
    return !shown.empty() && shown.size() <= words.size() &&
           std::equal(shown.rbegin(), shown.rend(), words.rbegin());
}

struct Sentence {
    std::string wav;
    std::vector<testing::TimedWord> words;
    double onset = 0;  // seconds into the recording of its first sound
};

// Where the first sample louder than the capture's onset threshold lies.
double onsetOf(const std::vector<float>& samples16k) {
    for (std::size_t i = 0; i < samples16k.size(); ++i)
        if (std::abs(samples16k[i]) > audio_level::kOnsetThreshold) return static_cast<double>(i) / 16000;
    return 0;
}

struct Run {
    Log log;
    std::vector<double> startedAt;  // per sentence: its first sample, as captured
    std::vector<double> paplayLead;  // per sentence: paplay started -> first sample captured
};

// Where the speech is played and what the program listens to.
struct Road {
    const char* name;
    const char* sink;
    const char* source;  // for --source; null for the default, Both
};

const Road kRoads[] = {
    {"system sink, source Both", "ovara_system", nullptr},
    {"system sink, source System", "ovara_system", "system"},
    {"microphone sink, source Mic", "ovara_mic", "mic"},
    {"microphone sink, source Both", "ovara_mic", nullptr},
};

std::optional<Run> listenTo(const fs::path& binary, const Road& road, const std::string& target,
                            const std::vector<Sentence>& sentences) {
    std::vector<std::string> arguments;
    if (road.source) arguments = {"--source", road.source};
    ShippedProcess app(binary, target, "ovara.frames.debug=true;ovara.transcript.info=true;ovara.audio.debug=true",
                       arguments);
    if (!app.startListening()) {
        std::fprintf(stderr, "listening did not start; log:\n%s\n", readFile(app.log()).c_str());
        return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Run run;
    for (const Sentence& s : sentences) {
        run.startedAt.push_back(play(s.wav, road.sink));
        std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    }
    app.waitFor([&] { return parse(readFile(app.log())).finals.size() >= sentences.size(); }, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the last caption is drawn, and fades in
    app.stop();
    run.log = parse(readFile(app.log()));
    for (std::size_t i = 0; i < run.startedAt.size(); ++i) {
        const double paplay = run.startedAt[i];
        if (paplay < 0) continue;
        const double next = i + 1 < run.startedAt.size() ? run.startedAt[i + 1] : 1e18;
        if (const Line* onset = firstIn(run.log.onsets, paplay - 0.05, next)) {
            run.startedAt[i] = onset->at - sentences[i].onset;
            run.paplayLead.push_back(run.startedAt[i] - paplay);
        }
    }
    return run;
}

}  // namespace

// Measures one road, English -> English and then English -> Spanish; false
// when the program did not listen.
bool measure(const fs::path& binary, const Road& road, const std::vector<Sentence>& sentences) {
    // English -> English: every word to the first frame that draws it.
    const auto plain = listenTo(binary, road, "en", sentences);
    if (!plain) return false;
    std::vector<double> words, toFinal, finalToDrawn, growth;
    std::size_t spoken = 0;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const double begin = plain->startedAt[i];
        const double end = i + 1 < sentences.size() ? plain->startedAt[i + 1] : 1e18;
        if (begin < 0) continue;
        // The caption still on screen from the sentence before is not this one's.
        std::string before;
        for (const Line& f : plain->log.frames)
            if (f.at < begin) before = f.text;
        testing::WordShowing showing(sentences[i].words);
        std::string shown = before;
        for (const Line& f : plain->log.frames) {
            if (f.at < begin || f.at >= end || f.text == before) continue;
            showing.text(f.text, false, f.at - begin);
            // How many words each new caption text brings: more than one means words were held back.
            if (f.text != shown) {
                const auto grown = static_cast<double>(testing::wordsOf(f.text).size()) -
                                   static_cast<double>(shown == before ? 0 : testing::wordsOf(shown).size());
                if (grown > 0) growth.push_back(grown);
                shown = f.text;
            }
        }
        for (double l : showing.latencies()) words.push_back(l);
        spoken += sentences[i].words.size();
        const double lastWord = begin + sentences[i].words.back().endSeconds;
        if (const Line* final = firstIn(plain->log.finals, begin, end)) {
            toFinal.push_back(final->at - lastWord);
            const std::size_t drawn = finalToDrawn.size();
            std::string lastFrame;
            for (const Line& f : plain->log.frames) {
                if (f.at < final->at || f.at >= end) continue;
                lastFrame = f.text;
                if (drawsEndOf(f.text, final->text)) {
                    finalToDrawn.push_back(f.at - final->at);
                    break;
                }
            }
            if (finalToDrawn.size() == drawn)
                std::printf("  sentence %zu: final \"%s\" not drawn as such; last frame after it \"%s\"\n", i + 1,
                            final->text.c_str(), lastFrame.c_str());
        }
    }
    std::printf("%s\nspeech to pixels, English -> English (%zu of %zu words drawn):\n", road.name, words.size(),
                spoken);
    std::printf("  first sample timed from its capture in %zu of %zu sentences\n", plain->paplayLead.size(),
                sentences.size());
    report("paplay started -> first sample captured", plain->paplayLead);
    report("last sample of a word -> first frame drawing it", words);
    report("last word of a sentence -> final result", toFinal);
    report("final result -> frame drawing it", finalToDrawn);
    std::printf("  words added per caption change: median %.1f (n=%zu)\n", testing::median(growth), growth.size());
    std::printf("  goal, median at most 350 ms: %s\n",
                !words.empty() && testing::median(words) <= 0.35 ? "met" : "NOT met");

    // English -> Spanish: a sentence's last word to its translation on screen.
    const auto spanish = listenTo(binary, road, "es", sentences);
    if (!spanish) return false;
    std::vector<double> recogniser, translation, drawing, total;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const double begin = spanish->startedAt[i];
        const double end = i + 1 < sentences.size() ? spanish->startedAt[i + 1] : 1e18;
        const Line* final = firstIn(spanish->log.finals, begin, end);
        if (begin < 0 || !final) continue;
        const Line* translated = firstIn(spanish->log.translations, final->at, end);
        if (!translated) continue;
        const double lastWord = begin + sentences[i].words.back().endSeconds;
        recogniser.push_back(final->at - lastWord);
        translation.push_back(translated->at - final->at);
        for (const Line& f : spanish->log.frames)
            if (f.at >= translated->at && f.at < end && drawsEndOf(f.text, translated->text)) {
                drawing.push_back(f.at - translated->at);
                total.push_back(f.at - lastWord);
                break;
            }
    }
    std::printf("speech to translated pixels, English -> Spanish (%zu of %zu sentences):\n", total.size(),
                sentences.size());
    report("last word -> final result (recogniser)", recogniser);
    report("final result -> translation (Apertium)", translation);
    report("translation -> frame drawing it", drawing);
    report("last word -> translated caption drawn", total);
    return true;
}

int main(int argc, char** argv) {
    const fs::path binary = shippedBinary(argc, argv);
    if (!servicesReady(binary)) return 1;
    auto model = pocketsphinx::PocketSphinxModels().modelFor("en-US");
    if (!model) {
        std::fprintf(stderr, "needs pocketsphinx-en-us\n");
        return 1;
    }
    std::vector<Sentence> sentences;
    for (const char* id : kSentences) {
        const std::string wav = testing::kSpeechTestData + "/librivox/sense_and_sensibility_01_austen_64kb-" + id + ".wav";
        const auto samples = testing::readWav16k(wav);
        sentences.push_back({wav, testing::offlineWordEnds(*model, samples), onsetOf(samples)});
        if (sentences.back().words.empty()) {
            std::fprintf(stderr, "needs pocketsphinx-testdata (%s)\n", wav.c_str());
            return 1;
        }
    }

    bool listened = true;
    for (std::size_t road = 0; road < std::size(kRoads); ++road) {
        bool chosen = argc <= 2;
        for (int a = 2; a < argc; ++a) chosen = chosen || std::atoi(argv[a]) == static_cast<int>(road) + 1;
        if (chosen) listened = measure(binary, kRoads[road], sentences) && listened;
    }
    return listened ? 0 : 1;
}
