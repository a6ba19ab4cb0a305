// The load's own thread (run) and its waiter, the decode queue (take, abandon).
#include "linux/pocketsphinx/DecoderLoad.h"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace ovara::pocketsphinx {

// Built only through start(), which must hand the thread a shared_ptr to the object; the
// constructor just stores the loader, model and tuning that run() reads without the lock, since
// they never change.
DecoderLoad::DecoderLoad(DecoderLoader loader, PocketSphinxModel model, std::vector<std::string> tuning)
    : loader_(std::move(loader)), model_(std::move(model)), tuning_(std::move(tuning)) {}

// Shared ownership: the thread's lambda holds one reference and the caller another, so the job
// lives until both the load and its waiter are done. A std::system_error from starting the thread
// becomes the model's ordinary load failure.
std::shared_ptr<DecoderLoad> DecoderLoad::start(DecoderLoader loader, PocketSphinxModel model,
                                                std::vector<std::string> tuning) {
    auto load = std::make_shared<DecoderLoad>(std::move(loader), std::move(model), std::move(tuning));
    try {
        std::thread thread([load] { load->run(); });
        pthread_setname_np(thread.native_handle(), "Sphinx.loading");
        // Nobody waits for a load that was given up.
        thread.detach();
    } catch (const std::system_error& e) {
        throw ErrorException(loadFailed(load->model_, e.what()));
    }
    return load;
}

Error DecoderLoad::loadFailed(const PocketSphinxModel& model, const std::string& why) {
    return Error{"PocketSphinx", 2, "The speech model " + model.name + " could not be loaded (" + why + ")."};
}

// The loader runs without the lock; every kind of exception is turned into an Error value, so
// nothing escapes the detached thread, where an uncaught exception would end the process.
void DecoderLoad::run() {
    std::unique_ptr<PocketSphinxDecoder> decoder;
    std::optional<Error> failure;
    try {
        decoder = loader_(model_, tuning_);
    } catch (const ErrorException& e) {
        failure = e.error();
    } catch (const std::exception& e) {
        failure = loadFailed(model_, e.what());
    } catch (...) {
        failure = loadFailed(model_, "unknown error");
    }
    std::unique_lock lock(mutex_);
    // After abandon() nobody will take the result, so it is not stored; the local decoder is
    // destroyed when run() returns.
    if (abandoned_) {
        lock.unlock();
        return;  // the decoder goes here, on this thread
    }
    decoder_ = std::move(decoder);
    failure_ = failure;
    done_ = true;
    settled_.notify_all();
}

std::unique_ptr<PocketSphinxDecoder> DecoderLoad::take(const Error& abandonedError) {
    std::unique_lock lock(mutex_);
    // A load that settled before abandon() was called still hands over its decoder, since done_ is
    // then already true.
    settled_.wait(lock, [this] { return done_ || abandoned_; });
    if (!done_) throw ErrorException(abandonedError);
    if (failure_) throw ErrorException(*failure_);
    // The decoder is moved out, so a second take() after a success returns null.
    return std::move(decoder_);
}

void DecoderLoad::abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    settled_.notify_all();
}

}  // namespace ovara::pocketsphinx
