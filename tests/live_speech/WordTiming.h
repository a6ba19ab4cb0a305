#pragma once

// Any thread. What the latency benchmarks measure against: where each
// sentence and each word of a recording ends, and when a stream of
// recognised texts first showed them. Shared by the benchmarks and their tests.

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SpeechAudio.h"
#include "linux/pocketsphinx/PocketSphinxDecoder.h"

namespace ovara::testing {

struct TimedWord {
    std::string word;
    double endSeconds;  // after the recording's first sample
};

inline std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(lowercase(text));
    for (std::string w; in >> w;) {
        w.erase(std::remove_if(w.begin(), w.end(), [](char c) { return c == '.' || c == ',' || c == '?' || c == '!'; }),
                w.end());
        if (!w.empty()) words.push_back(w);
    }
    return words;
}

// The end of every stretch of speech followed by at least `minPause` seconds
// of quiet (or by the end of the recording), in seconds. Speech is a 10 ms
// window louder than a tenth of the loudest one.
inline std::vector<double> speechEnds(const std::vector<float>& samples16k, double minPause = 0.6) {
    constexpr std::size_t window = 160;
    std::vector<double> rms;
    for (std::size_t at = 0; at + window <= samples16k.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i) sum += samples16k[i] * samples16k[i];
        rms.push_back(std::sqrt(sum / window));
    }
    if (rms.empty()) return {};
    const double loud = *std::max_element(rms.begin(), rms.end()) / 10;
    const auto pauseWindows = static_cast<std::size_t>(std::lround(minPause * 100));
    std::vector<double> ends;
    std::optional<std::size_t> lastLoud;
    for (std::size_t w = 0; w < rms.size(); ++w) {
        if (rms[w] > loud) {
            lastLoud = w;
        } else if (lastLoud && w - *lastLoud >= pauseWindows) {
            ends.push_back(static_cast<double>(*lastLoud + 1) / 100);
            lastLoud.reset();
        }
    }
    if (lastLoud) ends.push_back(static_cast<double>(*lastLoud + 1) / 100);
    return ends;
}

// For each end of speech, the time until the first final text after it, when
// one came before the next sentence ended; nothing for a sentence whose final
// never came.
inline std::vector<std::optional<double>> endOfSpeechLatencies(const std::vector<double>& ends,
                                                               const std::vector<double>& finals) {
    std::vector<std::optional<double>> latencies;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        auto first = std::lower_bound(finals.begin(), finals.end(), ends[i]);
        const bool beforeNext = first != finals.end() && (i + 1 == ends.size() || *first < ends[i + 1]);
        latencies.push_back(beforeNext ? std::optional<double>(*first - ends[i]) : std::nullopt);
    }
    return latencies;
}

// Credits each word of a recording to the first text that shows it. A text
// is the whole utterance so far; a final ends the utterance, and the next one
// can only show words spoken after that final and after the last word it
// showed, so a common word of a later sentence is never taken for one of an
// earlier sentence, nor the reverse. A word
// counts only in a text that came after it was spoken (live and offline
// decodes place word ends a little differently: `slack` seconds).
class WordShowing {
public:
    explicit WordShowing(std::vector<TimedWord> words, double slack = 0.1)
        : words_(std::move(words)), shownAt_(words_.size()), slack_(slack) {}

    void text(const std::string& text, bool isFinal, double atSeconds) {
        const auto heard = wordsOf(text);
        std::size_t from = 0;
        std::optional<std::size_t> last;
        for (std::size_t k = base_; k < words_.size() && words_[k].endSeconds <= atSeconds + slack_; ++k) {
            auto at = std::find(heard.begin() + static_cast<std::ptrdiff_t>(from), heard.end(), words_[k].word);
            if (at == heard.end()) continue;
            from = static_cast<std::size_t>(at - heard.begin()) + 1;
            if (!shownAt_[k]) shownAt_[k] = atSeconds;
            last = k;
        }
        if (!isFinal) return;
        if (last) base_ = std::max(base_, *last + 1);
        while (base_ < words_.size() && words_[base_].endSeconds <= atSeconds) ++base_;
    }

    const std::vector<TimedWord>& words() const { return words_; }
    const std::vector<std::optional<double>>& shownAt() const { return shownAt_; }
    std::vector<double> latencies() const {
        std::vector<double> result;
        for (std::size_t k = 0; k < words_.size(); ++k)
            if (shownAt_[k]) result.push_back(*shownAt_[k] - words_[k].endSeconds);
        return result;
    }

private:
    std::vector<TimedWord> words_;
    std::vector<std::optional<double>> shownAt_;
    double slack_;
    std::size_t base_ = 0;
};

inline double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The recording's words and where each ends, from one offline decode of the
// whole recording with the model's default settings (10 ms frames). Silence
// is kept: with the detector removing it, frame numbers after the first pause
// would no longer be times in the recording.
inline std::vector<TimedWord> offlineWordEnds(const pocketsphinx::PocketSphinxModel& model,
                                              const std::vector<float>& samples16k) {
    struct ConfigDeleter {
        void operator()(cmd_ln_t* c) const { cmd_ln_free_r(c); }
    };
    struct DecoderDeleter {
        void operator()(ps_decoder_t* ps) const { ps_free(ps); }
    };
    pocketsphinx::silenceSphinxLog();
    std::unique_ptr<cmd_ln_t, ConfigDeleter> config(
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(), "-lm", model.languageModel.c_str(),
                    "-dict", model.dictionary.c_str(), "-remove_silence", "no", nullptr));
    if (!config) return {};
    std::unique_ptr<ps_decoder_t, DecoderDeleter> ps(ps_init(config.get()));
    if (!ps) return {};
    std::vector<std::int16_t> pcm(samples16k.size());
    std::transform(samples16k.begin(), samples16k.end(), pcm.begin(),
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
        words.push_back({lowercase(word), (end + 1) / 100.0});
    }
    return words;
}

}  // namespace ovara::testing
