#pragma once

// The load runs on a thread of its own; take() and abandon() from any thread.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "linux/pocketsphinx/PocketSphinxDecoder.h"
#include "runtime/Error.h"

namespace ovara::pocketsphinx {

using DecoderLoader =
    std::function<std::unique_ptr<PocketSphinxDecoder>(const PocketSphinxModel&, const std::vector<std::string>&)>;

// One decoder being loaded (ps_init: half a second on a quiet machine, many
// seconds on a starved one). Its thread holds this job and touches nothing
// else, so whoever waits for it can give up at once: an abandoned job's
// thread frees the decoder itself when the load ends.
class DecoderLoad {
public:
    // Throws ErrorException when no thread can be started.
    static std::shared_ptr<DecoderLoad> start(DecoderLoader loader, PocketSphinxModel model,
                                              std::vector<std::string> tuning);

    // Waits for the decoder; throws the load's failure. Once abandoned
    // (before the load ended) throws `abandonedError` instead.
    std::unique_ptr<PocketSphinxDecoder> take(const Error& abandonedError);
    // Wakes take(); the result, when it comes, is nobody's.
    void abandon();

    static Error loadFailed(const PocketSphinxModel& model, const std::string& why);

    DecoderLoad(DecoderLoader loader, PocketSphinxModel model, std::vector<std::string> tuning);

private:
    void run();

    const DecoderLoader loader_;
    const PocketSphinxModel model_;
    const std::vector<std::string> tuning_;
    std::mutex mutex_;
    std::condition_variable settled_;
    std::unique_ptr<PocketSphinxDecoder> decoder_;
    // A value, not the exception: each thread that fails throws its own.
    std::optional<Error> failure_;
    bool done_ = false;
    bool abandoned_ = false;
};

}  // namespace ovara::pocketsphinx
