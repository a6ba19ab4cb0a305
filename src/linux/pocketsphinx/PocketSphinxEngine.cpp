// The decode queue, but for close() and load() (any thread) and the
// constructor and destructor (the owner's thread).
#include "linux/pocketsphinx/PocketSphinxEngine.h"

#include <exception>
#include <future>

#include "runtime/Log.h"

namespace ovara::pocketsphinx {

std::vector<std::string> PocketSphinxEngine::defaultTuning() {
    // The tree search and the best-path pass, with caps on active states and
    // word exits per frame, which cost no measurable accuracy and keep the
    // real-time factor well inside its budget. The flat-lexicon pass works
    // over the whole utterance after speech has ended, up to half a second on
    // a long sentence before its final, for no gain on human speech; and the
    // end of speech comes after 0.35 s of quiet rather than 0.5 s, which
    // still splits no sentence at its pauses.
    return {"-fwdflat", "no", "-maxhmmpf", "3000", "-maxwpf", "10", "-vad_postspeech", "35"};
}

PocketSphinxEngine::PocketSphinxEngine(PocketSphinxModels models, std::vector<std::string> tuning,
                                       std::optional<CepstralMeanFile> cepstralMeans, DecoderLoader loader)
    : models_(std::move(models)),
      tuning_(std::move(tuning)),
      loader_(std::move(loader)),
      cepstralMeans_(std::move(cepstralMeans)) {}

PocketSphinxEngine::~PocketSphinxEngine() {
    close();
    // An utterance still under way (the program quits mid-sentence) ends
    // here, so that its cepstral mean is saved as at any utterance's end.
    queue_.execute([this] {
        for (auto& [name, decoder] : decoders_) {
            if (decoder) decoder->endUtterance();
        }
    });
    queue_.drain();
}

Error PocketSphinxEngine::closingError() {
    return Error{"PocketSphinx", 5, "Speech recognition is shutting down."};
}

bool PocketSphinxEngine::isClosing(const Error& error) { return error == closingError(); }

void PocketSphinxEngine::close() {
    std::shared_ptr<DecoderLoad> loading;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        loading = std::move(loading_);
    }
    if (loading) loading->abandon();
}

PocketSphinxDecoder& PocketSphinxEngine::decoder(const PocketSphinxModel& model) {
    auto& slot = decoders_[model.acousticModel];
    if (slot) return *slot;
    std::shared_ptr<DecoderLoad> loading;
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw ErrorException(closingError());
        loading = DecoderLoad::start(loader_, model, tuning_);
        loading_ = loading;
    }
    std::unique_ptr<PocketSphinxDecoder> decoder;
    std::exception_ptr failure;
    try {
        decoder = loading->take(closingError());
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        if (loading_ == loading) loading_.reset();
    }
    if (failure) std::rethrow_exception(failure);
    if (cepstralMeans_) {
        if (auto mean = cepstralMeans_->load(model); mean && !decoder->setCepstralMean(*mean))
            log::warning(log::Category::speech, "the stored cepstral mean does not fit the " + model.name +
                                                    " model; starting from the model's own");
        decoder->onUtteranceEnd([this, model](PocketSphinxDecoder& d) { cepstralMeans_->save(model, d.cepstralMean()); });
    }
    slot = std::move(decoder);
    return *slot;
}

bool PocketSphinxEngine::claim(PocketSphinxDecoder& decoder, const void* listener) {
    auto& owner = owners_[&decoder];
    if (owner == listener) return true;
    owner = listener;
    decoder.endUtterance();
    return false;
}

void PocketSphinxEngine::release(PocketSphinxDecoder& decoder, const void* listener) {
    auto found = owners_.find(&decoder);
    if (found == owners_.end() || found->second != listener) return;
    owners_.erase(found);
    decoder.endUtterance();
}

void PocketSphinxEngine::warmUp(const PocketSphinxModel& model) {
    queue_.execute([this, model] {
        try {
            decoder(model);
        } catch (const ErrorException& e) {
            // Whoever uses the model reports it to the user.
            if (!isClosing(e.error()))
                log::warning(log::Category::speech, "warming up " + model.name + ": " + e.error().localizedDescription);
        }
    });
}

void PocketSphinxEngine::load(const PocketSphinxModel& model) {
    // Shared: the block may still be setting it when the waiter, woken, has
    // gone. The failure crosses as a value and is thrown afresh here, so that
    // no exception object is shared between the threads.
    auto loaded = std::make_shared<std::promise<std::optional<Error>>>();
    auto done = loaded->get_future();
    queue_.execute([this, model, loaded] {
        try {
            decoder(model);
            loaded->set_value(std::nullopt);
        } catch (const ErrorException& e) {
            loaded->set_value(e.error());
        } catch (const std::exception& e) {
            loaded->set_value(DecoderLoad::loadFailed(model, e.what()));
        }
    });
    if (auto failure = done.get()) throw ErrorException(std::move(*failure));
}

}  // namespace ovara::pocketsphinx
