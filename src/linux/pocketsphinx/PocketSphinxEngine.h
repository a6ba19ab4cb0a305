#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Executor.h"
#include "linux/pocketsphinx/CepstralMeanFile.h"
#include "linux/pocketsphinx/PocketSphinxDecoder.h"
#include "linux/pocketsphinx/PocketSphinxModels.h"

namespace ovara::pocketsphinx {

// Owns the PocketSphinx decoders, one per model, loaded once and kept for
// the life of the process, and the serial queue every decoder runs on.
// Recognition tasks, analyzers and the preload share it, so each model is in
// memory once whichever back end runs. With a cepstral-mean file, a decoder
// starts from the mean the last run ended with and stores it after every
// utterance.
class PocketSphinxEngine {
public:
    // Decoder settings chosen by word error rate on human speech and by how
    // soon a final follows the last word, within a real-time factor budget
    // (bench/speech_accuracy.cpp).
    static std::vector<std::string> defaultTuning();

    explicit PocketSphinxEngine(PocketSphinxModels models = PocketSphinxModels(),
                                std::vector<std::string> tuning = defaultTuning(),
                                std::optional<CepstralMeanFile> cepstralMeans = std::nullopt);
    ~PocketSphinxEngine();
    PocketSphinxEngine(const PocketSphinxEngine&) = delete;
    PocketSphinxEngine& operator=(const PocketSphinxEngine&) = delete;

    const PocketSphinxModels& models() const { return models_; }
    SerialQueue& decodeQueue() { return queue_; }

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
    // queue. Throws ErrorException when it cannot be loaded.
    void load(const PocketSphinxModel& model);

private:
    PocketSphinxModels models_;
    std::vector<std::string> tuning_;
    std::optional<CepstralMeanFile> cepstralMeans_;  // decode queue only
    // Confined to the decode queue.
    std::map<std::string, std::unique_ptr<PocketSphinxDecoder>> decoders_;
    std::map<const PocketSphinxDecoder*, const void*> owners_;
    SerialQueue queue_{"com.ovara.PocketSphinx.decoding"};  // last: stops before the decoders go
};

}  // namespace ovara::pocketsphinx
