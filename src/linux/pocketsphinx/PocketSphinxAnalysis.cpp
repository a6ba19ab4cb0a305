/*
 * Connects PocketSphinx to the speech-analysis interfaces: a transcriber names a locale and its
 * model and holds a subscriber's callbacks, and an analyzer turns an input stream into tasks on
 * the engine's decode queue. There, one PocketSphinxAnalysis per analyze() call creates a
 * PocketSphinxListener on the first buffer and passes its texts to the transcriber, completing
 * exactly once, with or without an error. The services map locales to installed models and start
 * loading them early. The asset inventory keeps reserved locales as one comma-separated
 * preference, and it answers locales without a model with a request that always fails.
 */
#include "linux/pocketsphinx/PocketSphinxAnalysis.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>

#include "linux/pocketsphinx/PocketSphinxListener.h"
#include "runtime/Log.h"

namespace ovara::pocketsphinx {

namespace {

// The mutex guards only the two callbacks, which subscribe() and unsubscribe() replace while the
// decode queue may be delivering.
class PocketSphinxTranscriber final : public SpeechTranscriber {
public:
    PocketSphinxTranscriber(std::string locale, std::optional<PocketSphinxModel> model)
        : locale_(std::move(locale)), model_(std::move(model)) {}

    const std::string& locale() const override { return locale_; }
    const std::optional<PocketSphinxModel>& model() const { return model_; }

    void subscribe(std::function<void(const TranscriptionResult&)> onResult,
                   std::function<void(const std::optional<Error>&)> onEnd) override {
        std::lock_guard lock(mutex_);
        onResult_ = std::move(onResult);
        onEnd_ = std::move(onEnd);
    }
    void unsubscribe() override {
        std::lock_guard lock(mutex_);
        onResult_ = nullptr;
        onEnd_ = nullptr;
    }

    // The callback is copied under the lock and called after it is released, so a callback that
    // subscribes or unsubscribes does not block on the mutex.
    void deliver(const TranscriptionResult& result) {
        std::function<void(const TranscriptionResult&)> onResult;
        {
            std::lock_guard lock(mutex_);
            onResult = onResult_;
        }
        if (onResult) onResult(result);
    }
    // onEnd_ is moved out and cleared, so each subscription hears its end at most once, however
    // often end() is called.
    void end(const std::optional<Error>& error) {
        std::function<void(const std::optional<Error>&)> onEnd;
        {
            std::lock_guard lock(mutex_);
            onEnd = std::move(onEnd_);
            onEnd_ = nullptr;
        }
        if (onEnd) onEnd(error);
    }

private:
    std::string locale_;
    std::optional<PocketSphinxModel> model_;
    std::mutex mutex_;
    std::function<void(const TranscriptionResult&)> onResult_;
    std::function<void(const std::optional<Error>&)> onEnd_;
};

Error noModelError(const std::string& locale) {
    return Error{"PocketSphinx", 3, "No speech model is installed for " + locale + "."};
}

// One analysis: decodes on the engine's queue until its stream ends.
class PocketSphinxAnalysis final {
public:
    PocketSphinxAnalysis(PocketSphinxEngine& engine, std::shared_ptr<PocketSphinxTranscriber> transcriber,
                         std::function<void(const std::optional<Error>&)> done)
        : engine_(engine), transcriber_(std::move(transcriber)), done_(std::move(done)) {}

    // Decode queue.
    void feed(const PcmBuffer& buffer) {
        if (!begin()) return;
        listener_->feed(buffer);
    }
    void finish() {
        // complete() runs even when begin() failed and has already completed; the completed_ guard
        // makes the second call do nothing.
        if (begin()) listener_->finish();
        complete(std::nullopt);
    }
    void cancel() {
        // The listener is destroyed without its finish() being called, and the analysis ends with
        // no error.
        listener_.reset();
        complete(std::nullopt);
    }

private:
    // Creates the listener on the first feed() or finish(). A missing model, or an ErrorException
    // while the listener is set up, completes the analysis with that error, and every later call
    // then returns false. The handlers capture their own copy of the transcriber pointer.
    bool begin() {
        if (completed_) return false;
        if (listener_) return true;
        try {
            if (!transcriber_->model()) throw ErrorException(noModelError(transcriber_->locale()));
            auto transcriber = transcriber_;
            listener_ = std::make_unique<PocketSphinxListener>(
                engine_, *transcriber_->model(), PocketSphinxListener::Options{true, 0},
                PocketSphinxListener::Handlers{
                    [transcriber](const std::string& text) { transcriber->deliver({text, false}); },
                    [transcriber](const std::string& text) { transcriber->deliver({text, true}); }, nullptr});
            listener_->begin({});
            return true;
        } catch (const ErrorException& e) {
            listener_.reset();
            complete(e.error());
            return false;
        }
    }
    // Reports the end once, to the transcriber's subscriber first and then to analyze()'s caller;
    // a null done_ is skipped.
    void complete(const std::optional<Error>& error) {
        if (completed_) return;
        completed_ = true;
        transcriber_->end(error);
        if (done_) done_(error);
    }

    PocketSphinxEngine& engine_;
    std::shared_ptr<PocketSphinxTranscriber> transcriber_;
    std::function<void(const std::optional<Error>&)> done_;
    std::unique_ptr<PocketSphinxListener> listener_;
    bool completed_ = false;
};

class PocketSphinxAnalyzer final : public SpeechAnalyzer {
public:
    PocketSphinxAnalyzer(PocketSphinxEngine& engine, std::shared_ptr<PocketSphinxTranscriber> transcriber)
        : engine_(engine), transcriber_(std::move(transcriber)) {}

    void prepare(const std::optional<AudioFormat>&) override {
        // A transcriber that was not made here reaches makeAnalyzer's cast as null, so "?" stands
        // in for its locale. engine_.load() blocks until the model is loaded and throws its
        // failure.
        if (!transcriber_ || !transcriber_->model())
            throw ErrorException(noModelError(transcriber_ ? transcriber_->locale() : std::string("?")));
        engine_.load(*transcriber_->model());
    }

    void analyze(std::shared_ptr<AnalyzerInputStream> input,
                 std::function<void(const std::optional<Error>&)> done) override {
        // Only the latest analysis and input are kept, for cancel(). Each task captures the
        // analysis and the buffer's shared pointer, which keeps both alive until the task has run
        // on the decode queue.
        auto analysis = std::make_shared<PocketSphinxAnalysis>(engine_, transcriber_, std::move(done));
        {
            std::lock_guard lock(mutex_);
            input_ = input;
            analysis_ = analysis;
        }
        auto* queue = &engine_.decodeQueue();
        input->consume([queue, analysis](PcmBufferPtr buffer) { queue->execute([analysis, buffer] { analysis->feed(*buffer); }); },
                       [queue, analysis] { queue->execute([analysis] { analysis->finish(); }); });
    }

    // The pair is taken out under the lock, so a second cancel() finds nothing; the stream is
    // stopped first, then the analysis is cancelled on the decode queue, where it runs.
    void cancel() override {
        std::shared_ptr<AnalyzerInputStream> input;
        std::shared_ptr<PocketSphinxAnalysis> analysis;
        {
            std::lock_guard lock(mutex_);
            input = std::move(input_);
            analysis = std::move(analysis_);
        }
        if (input) input->stopConsuming();
        if (analysis) engine_.decodeQueue().execute([analysis] { analysis->cancel(); });
    }

private:
    PocketSphinxEngine& engine_;
    std::shared_ptr<PocketSphinxTranscriber> transcriber_;
    std::mutex mutex_;
    std::shared_ptr<AnalyzerInputStream> input_;
    std::shared_ptr<PocketSphinxAnalysis> analysis_;
};

class NoModelDownload final : public AssetInstallationRequest {
public:
    explicit NoModelDownload(std::string locale) : locale_(std::move(locale)) {}
    // Always throws; no model can be fetched.
    void downloadAndInstall() override {
        throw ErrorException(Error{"PocketSphinx", 4,
                                   "No speech model for " + locale_ +
                                       " is installed, and there is nowhere to download one from."});
    }

private:
    std::string locale_;
};

}  // namespace

// Both lists are the models found on disk, because nothing can be downloaded.
std::vector<std::string> PocketSphinxAnalysisServices::supportedLocales() { return engine_.models().installedLocales(); }

std::vector<std::string> PocketSphinxAnalysisServices::installedLocales() { return engine_.models().installedLocales(); }

// warmUp() only queues the load and does not wait for it. A locale without a model still gets a
// transcriber; its analyzer fails later with noModelError.
std::shared_ptr<SpeechTranscriber> PocketSphinxAnalysisServices::makeTranscriber(const std::string& locale) {
    auto model = engine_.models().modelFor(locale);
    if (model) engine_.warmUp(*model);
    return std::make_shared<PocketSphinxTranscriber>(locale, std::move(model));
}

std::shared_ptr<SpeechAnalyzer> PocketSphinxAnalysisServices::makeAnalyzer(
    std::shared_ptr<SpeechTranscriber> transcriber) {
    // Yields null for a transcriber of another type, which prepare() then rejects.
    auto ours = std::dynamic_pointer_cast<PocketSphinxTranscriber>(std::move(transcriber));
    return std::make_shared<PocketSphinxAnalyzer>(engine_, std::move(ours));
}

// Blocks until the model is loaded. A failure is only logged, and not while the engine is closing;
// the format is 16 kHz mono float in every case, also for foreign or modelless transcribers.
std::optional<AudioFormat> PocketSphinxAnalysisServices::bestAudioFormat(const SpeechTranscriber& transcriber) {
    if (auto* ours = dynamic_cast<const PocketSphinxTranscriber*>(&transcriber); ours && ours->model()) {
        try {
            engine_.load(*ours->model());
        } catch (const ErrorException& e) {
            // Preparing the analyzer reports it to the user.
            if (!PocketSphinxEngine::isClosing(e.error()))
                log::warning(log::Category::speech, "loading " + ours->model()->name + " for its audio format: " +
                                                        e.error().localizedDescription);
        }
    }
    return AudioFormat::monoFloat(16000);
}

// A missing key gives an empty list; empty entries are skipped, so "en-US,,fr-FR" gives two
// locales.
std::vector<std::string> PocketSphinxAssetInventory::reservedLocales() {
    std::vector<std::string> locales;
    std::istringstream in(preferences_.stringValue(kReservedLocalesKey).value_or(""));
    std::string locale;
    while (std::getline(in, locale, ','))
        if (!locale.empty()) locales.push_back(locale);
    return locales;
}

// Joins with commas and no trailing separator; an empty list stores "".
void PocketSphinxAssetInventory::store(const std::vector<std::string>& locales) {
    std::string joined;
    for (const auto& l : locales) joined += (joined.empty() ? "" : ",") + l;
    preferences_.setString(kReservedLocalesKey, joined);
}

// Removes only the first match and returns false when the locale was not reserved.
bool PocketSphinxAssetInventory::release(const std::string& locale) {
    auto locales = reservedLocales();
    auto found = std::find(locales.begin(), locales.end(), locale);
    if (found == locales.end()) return false;
    locales.erase(found);
    store(locales);
    return true;
}

// With a model present, the locale is reserved once (no duplicate) and null means nothing to
// install; without one, nothing is reserved and the returned request fails.
std::unique_ptr<AssetInstallationRequest> PocketSphinxAssetInventory::installationRequest(
    const SpeechTranscriber& transcriber) {
    const std::string& locale = transcriber.locale();
    if (!models_.modelFor(locale)) return std::make_unique<NoModelDownload>(locale);
    auto locales = reservedLocales();
    if (std::find(locales.begin(), locales.end(), locale) == locales.end()) {
        locales.push_back(locale);
        store(locales);
    }
    return nullptr;
}

}  // namespace ovara::pocketsphinx
