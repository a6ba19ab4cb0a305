#include "linux/pocketsphinx/PocketSphinxEngine.h"

#include <future>

#include "runtime/Error.h"

namespace ovara::pocketsphinx {

std::vector<std::string> PocketSphinxEngine::defaultTuning() {
    // One search pass instead of three, and a cap on active states and word
    // exits per frame: about half the decoding time, and on the librivox
    // recordings fewer word errors than the defaults.
    return {"-fwdflat", "no", "-bestpath", "no", "-maxhmmpf", "3000", "-maxwpf", "10"};
}

PocketSphinxEngine::PocketSphinxEngine(PocketSphinxModels models, std::vector<std::string> tuning)
    : models_(std::move(models)), tuning_(std::move(tuning)) {}

PocketSphinxEngine::~PocketSphinxEngine() { queue_.drain(); }

PocketSphinxDecoder& PocketSphinxEngine::decoder(const PocketSphinxModel& model) {
    auto& slot = decoders_[model.acousticModel];
    if (!slot) slot = PocketSphinxDecoder::load(model, tuning_);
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
        } catch (const ErrorException&) {
            // Reported by whoever uses the model.
        }
    });
}

void PocketSphinxEngine::load(const PocketSphinxModel& model) {
    std::promise<void> loaded;
    auto done = loaded.get_future();
    queue_.execute([&] {
        try {
            decoder(model);
            loaded.set_value();
        } catch (...) {
            loaded.set_exception(std::current_exception());
        }
    });
    done.get();
}

}  // namespace ovara::pocketsphinx
