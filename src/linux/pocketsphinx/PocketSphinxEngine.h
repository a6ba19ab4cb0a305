#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Executor.h"
#include "linux/pocketsphinx/CepstralMeanFile.h"
#include "linux/pocketsphinx/DecoderLoad.h"
#include "linux/pocketsphinx/PocketSphinxDecoder.h"
#include "linux/pocketsphinx/PocketSphinxModels.h"

namespace ovara::pocketsphinx {

// Owns the PocketSphinx decoders, one per model, loaded once and kept for
// the life of the process, and the serial queue every decoder runs on.
// Recognition tasks, analyzers and the preload share it, so each model is in
// memory once whichever back end runs. With a cepstral-mean file, a decoder
// starts from the mean the last run ended with and stores it after every
// utterance. A decoder loads on a thread of its own while the decode queue
// waits for it, one load at a time; an engine that is closing stops waiting
// and leaves the load to end, and free its decoder, by itself.
class PocketSphinxEngine {
public:
    // Decoder settings chosen by word error rate on human speech and by how
    // soon a final follows the last word, within a real-time factor budget
    // (bench/speech_accuracy.cpp).
    static std::vector<std::string> defaultTuning();

    // `loader` loads a decoder on the load's own thread, touching nothing it
    // does not own.
    explicit PocketSphinxEngine(PocketSphinxModels models = PocketSphinxModels(),
                                std::vector<std::string> tuning = defaultTuning(),
                                std::optional<CepstralMeanFile> cepstralMeans = std::nullopt,
                                DecoderLoader loader = PocketSphinxDecoder::load);
    // Closes, ends the utterances under way (saving their means) and waits
    // for the decode queue, which no load holds up any more.
    ~PocketSphinxEngine();
    PocketSphinxEngine(const PocketSphinxEngine&) = delete;
    PocketSphinxEngine& operator=(const PocketSphinxEngine&) = delete;

    const PocketSphinxModels& models() const { return models_; }
    SerialQueue& decodeQueue() { return queue_; }

    // Any thread, any number of times: the program is ending. A load under
    // way is given up, and from now on nothing is loaded: whoever waits for
    // a decoder that is not loaded gets closingError() at once.
    void close();
    // What a decoder asked for once the engine is closing fails with; callers
    // need not report it.
    static Error closingError();
    static bool isClosing(const Error& error);

    // Decode queue only. The model's decoder, loaded on first use; throws
    // ErrorException when it cannot be loaded (and tries again next time).
    PocketSphinxDecoder& decoder(const PocketSphinxModel& model);
    // Decode queue only. Makes `listener` the one whose utterance the decoder
    // holds; returns false when it had to take the decoder over, in which
    // case the caller starts a fresh utterance.
    bool claim(PocketSphinxDecoder& decoder, const void* listener);
    void release(PocketSphinxDecoder& decoder, const void* listener);

    // Starts loading the model's decoder on the decode queue; returns at once.
    void warmUp(const PocketSphinxModel& model);
    // Loads the model's decoder and waits for it; never call on the decode
    // queue. Throws ErrorException when it cannot be loaded or the engine
    // closes first.
    void load(const PocketSphinxModel& model);

private:
    PocketSphinxModels models_;
    std::vector<std::string> tuning_;
    DecoderLoader loader_;
    std::mutex mutex_;
    bool closed_ = false;                   // guarded by mutex_
    std::shared_ptr<DecoderLoad> loading_;  // guarded by mutex_
    std::optional<CepstralMeanFile> cepstralMeans_;  // decode queue only
    // Confined to the decode queue.
    std::map<std::string, std::unique_ptr<PocketSphinxDecoder>> decoders_;
    std::map<const PocketSphinxDecoder*, const void*> owners_;
    SerialQueue queue_{"com.ovara.PocketSphinx.decoding"};  // last: stops before the decoders go
};

}  // namespace ovara::pocketsphinx
