#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioBuffer.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"
#include "linux/soxr/SoxrAudioConverter.h"

namespace ovara::pocketsphinx {

// Feeds captured audio to a decoder and turns its voice-activity detection
// into texts: interim hypotheses while speech goes on, a final text when the
// detector ends the utterance, and a no-speech signal after a stretch of
// audio without any. Lives on the engine's decode queue.
class PocketSphinxListener {
public:
    struct Handlers {
        std::function<void(const std::string&)> interim;
        std::function<void(const std::string&)> final;
        std::function<void()> noSpeech;
    };
    struct Options {
        bool reportInterim = true;
        // Seconds of audio without speech before noSpeech; 0 = never.
        double noSpeechTimeout = 0;
    };

    PocketSphinxListener(PocketSphinxEngine& engine, PocketSphinxModel model, Options options, Handlers handlers);
    ~PocketSphinxListener();
    PocketSphinxListener(const PocketSphinxListener&) = delete;
    PocketSphinxListener& operator=(const PocketSphinxListener&) = delete;

    // Loads the decoder if needed and adds the hint words. Throws ErrorException.
    void begin(const std::vector<std::string>& hintWords);
    // Any usable float buffer; others are dropped.
    void feed(const PcmBuffer& buffer);
    // 16 kHz mono samples.
    void feed(const std::int16_t* samples, std::size_t count);
    // End of audio: a final text for what was heard, if anything.
    void finish();
    // The last quarter second fed, 16 kHz mono: silence before the next
    // utterance, for the detector of whoever listens on.
    std::vector<std::int16_t> recentSamples() const { return recent_; }

private:
    bool convert(const PcmBuffer& buffer);
    bool dropUnconvertible(const AudioFormat& format);

    PocketSphinxEngine& engine_;
    PocketSphinxModel model_;
    Options options_;
    Handlers handlers_;
    PocketSphinxDecoder* decoder_ = nullptr;
    std::unique_ptr<resampling::SoxrAudioConverter> converter_;
    std::vector<float> resampled_;
    std::vector<std::int16_t> samples_;
    std::vector<std::int16_t> recent_;
    std::string lastInterim_;
    bool heardSpeech_ = false;
    std::size_t samplesWithoutSpeech_ = 0;
    std::atomic<bool> saidUnusable_{false};
    std::atomic<bool> saidUnconvertible_{false};
};

}  // namespace ovara::pocketsphinx
