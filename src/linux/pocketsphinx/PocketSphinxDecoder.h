#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct ps_decoder_s;

namespace ovara::pocketsphinx {

// Where a PocketSphinx model lives on disk.
struct PocketSphinxModel {
    std::string name;            // directory name, e.g. "en-us"
    std::string languageCode;    // "en"
    std::string acousticModel;   // <dir>/<name>
    std::string languageModel;   // <dir>/<name>.lm.bin
    std::string dictionary;      // <dir>/cmudict-<name>.dict (or another .dict there)
    friend bool operator==(const PocketSphinxModel&, const PocketSphinxModel&) = default;
};

// Turns PocketSphinx's own log off for the process, once; load() does it
// first. Code that calls PocketSphinx directly calls it before.
void silenceSphinxLog();

// One loaded PocketSphinx decoder (about half a second to load). Not
// thread-safe: its owner uses it from one serial queue. Decoders on
// different threads share nothing but the library's log, which is off, and
// settings every load writes with the same values.
class PocketSphinxDecoder {
public:
    // Throws ErrorException when the model cannot be loaded. `tuning` holds
    // extra decoder arguments as name/value pairs ("-maxhmmpf", "3000").
    static std::unique_ptr<PocketSphinxDecoder> load(const PocketSphinxModel& model,
                                                     const std::vector<std::string>& tuning = {});
    ~PocketSphinxDecoder();
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    const PocketSphinxModel& model() const { return model_; }

    // Adds the hint words the dictionary can pronounce (a known word, or a
    // hyphenated compound of known words) and skips the rest. Words stay in
    // the decoder for good. Returns the words added now.
    std::vector<std::string> addHintWords(const std::vector<std::string>& hints);
    bool canPronounce(const std::string& word) const;

    bool startUtterance();
    // 16 kHz mono samples.
    bool process(const std::int16_t* samples, std::size_t count);
    bool inSpeech() const;
    std::string hypothesis() const;
    void endUtterance();
    bool inUtterance() const { return inUtterance_; }

    // The running cepstral mean the decoder normalises with, one value per
    // cepstral coefficient. It adapts to the voice and the channel over the
    // first seconds of speech; carried into the next process it spares the
    // first sentence that adaptation.
    std::vector<float> cepstralMean() const;
    // Ignored unless it has one finite value per coefficient.
    bool setCepstralMean(const std::vector<float>& mean);
    // Called after every utterance the decoder ends.
    void onUtteranceEnd(std::function<void(PocketSphinxDecoder&)> handler) { onUtteranceEnd_ = std::move(handler); }

private:
    struct Deleter {
        void operator()(ps_decoder_s* ps) const;
    };
    PocketSphinxDecoder(PocketSphinxModel model, std::unique_ptr<ps_decoder_s, Deleter> ps);
    std::string pronunciation(const std::string& word) const;

    PocketSphinxModel model_;
    std::unique_ptr<ps_decoder_s, Deleter> ps_;
    bool inUtterance_ = false;
    std::function<void(PocketSphinxDecoder&)> onUtteranceEnd_;
    std::atomic<bool> saidStartFailed_{false};
    std::atomic<bool> saidProcessFailed_{false};
};

}  // namespace ovara::pocketsphinx
