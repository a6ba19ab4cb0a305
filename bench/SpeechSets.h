/*
 * Reads each set named in the root's "sets" file, turns every listed WAV and its transcript into a
 * Recording, and decodes it offline with the given model to get word ends. modelAndSets finds the
 * en-US model first, then loads the sets with it, and reports on standard error when either is
 * missing. SpeechBackEnds builds one of two recognizer wrappers over a shared engine. editDistance
 * scores a recognized word list against a transcript.
 */
#pragma once

// Main thread of a benchmark. The English speech sets bench/fetch-speech-sets
// builds, read with the words of their transcripts and where the words end.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "live_speech/SpeechAudio.h"
#include "live_speech/WordTiming.h"
#include "platform/PreferencesStore.h"
#include "linux/pocketsphinx/PocketSphinxAnalysis.h"
#include "linux/pocketsphinx/PocketSphinxRecognition.h"
#include "linux/soxr/SoxrAudioConverter.h"
#include "speech/SpeechAnalyzerWrapper.h"
#include "speech/SpeechRecognizerWrapper.h"

namespace ovara::bench {

using testing::TimedWord;

struct Recording {
    std::vector<float> samples;
    std::vector<std::string> words;
    std::vector<TimedWord> wordEnds;  // offline decode
};

// heldOut is true only when the role column of the "sets" file reads exactly "heldout"; any other
// word leaves it false.
struct Set {
    std::string name;
    std::string kind;
    bool heldOut = false;
    std::vector<Recording> recordings;
};

inline std::string setsRoot() {
    // An empty variable counts as unset. The order is OVARA_SPEECH_SETS, then XDG_CACHE_HOME plus
    // "/ovara/speech-sets", then HOME plus "/.cache/ovara/speech-sets". With no HOME the path
    // starts at "/.cache".
    if (const char* root = std::getenv("OVARA_SPEECH_SETS"); root && *root) return root;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return std::string(cache) + "/ovara/speech-sets";
    return std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.cache/ovara/speech-sets";
}

inline std::vector<Set> loadSets(const pocketsphinx::PocketSphinxModel& model) {
    std::vector<Set> sets;
    const std::string root = setsRoot();
    std::ifstream list(root + "/sets");
    // Each entry is three whitespace-separated tokens (name, kind, role). Reading stops at the
    // first incomplete triple, so a trailing partial line is ignored.
    for (std::string name, kind, role; list >> name >> kind >> role;) {
        Set set{name, kind, role == "heldout", {}};
        std::ifstream items(root + "/" + name + "/list");
        for (std::string line; std::getline(items, line);) {
            const auto tab = line.find('\t');
            // A list line is "wav path<TAB>transcript", split at the first tab. Lines without a
            // tab are skipped.
            if (tab == std::string::npos) continue;
            Recording r{testing::readWav16k(line.substr(0, tab)), testing::wordsOf(line.substr(tab + 1)), {}};
            // An unreadable or empty WAV, or a transcript with no words, drops that recording. A
            // set left with no recordings is dropped below.
            if (r.samples.empty() || r.words.empty()) continue;
            // The offline decode runs once per recording while loading, so load time grows with
            // the number of recordings.
            r.wordEnds = testing::offlineWordEnds(model, r.samples);
            set.recordings.push_back(std::move(r));
        }
        if (!set.recordings.empty()) sets.push_back(std::move(set));
    }
    return sets;
}

// The English model and the sets; nothing, with the reason on standard
// error, when either is missing.
inline std::optional<std::pair<pocketsphinx::PocketSphinxModel, std::vector<Set>>> modelAndSets() {
    auto model = pocketsphinx::PocketSphinxModels().modelFor("en-US");
    if (!model) {
        std::fprintf(stderr, "needs pocketsphinx-en-us\n");
        return std::nullopt;
    }
    auto sets = loadSets(*model);
    if (sets.empty()) {
        std::fprintf(stderr, "no speech sets in %s: run bench/fetch-speech-sets\n", setsRoot().c_str());
        return std::nullopt;
    }
    return std::make_pair(*model, std::move(sets));
}

// Both recognizer back ends over one engine, as the composition root has them.
struct SpeechBackEnds {
    // Members are built in declaration order, so preferences exists before assets takes it. Keep
    // preferences declared above assets.
    explicit SpeechBackEnds(pocketsphinx::PocketSphinxEngine& engine)
        : recognition(engine), analysis(engine), assets(engine.models(), preferences) {}

    // With analyzer true, the result is built over analysis, assets, converters and the background
    // executor; otherwise only the recognition services are used.
    std::unique_ptr<SpeechRecognizerProtocol> make(MainQueue& queue, bool analyzer, Executor& background) {
        if (analyzer) return std::make_unique<SpeechAnalyzerWrapper>(queue, analysis, assets, converters, &background);
        return std::make_unique<SpeechRecognizerWrapper>(queue, recognition);
    }

    pocketsphinx::PocketSphinxRecognitionServices recognition;
    pocketsphinx::PocketSphinxAnalysisServices analysis;
    InMemoryPreferencesStore preferences;
    pocketsphinx::PocketSphinxAssetInventory assets;
    resampling::SoxrAudioConverterFactory converters;
};

// Word-level Levenshtein distance kept in a single row, where insertions, deletions and
// substitutions each cost 1. Example: {"a","b"} against {"a","c","b"} gives rows [0,1,2,3], then
// [1,0,1,2], then [2,1,1,1], so the distance is 1.
inline std::size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal holds the previous row's value at j-1 before the row is overwritten in place.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace ovara::bench
