/*
 * Streams captured audio into a speech analyzer and brings its results back to the main thread.
 * start() makes a transcriber and an analyzer and stores a fresh input stream, then runs analyze()
 * as a task on the main queue. analyze() finds the analyzer's format, prepares the analyzer on the
 * background executor, subscribes to results and awaits the end of the analysis. appendBuffer()
 * hands each buffer to the serial processing queue, which converts it and yields it into the
 * stored stream. Callbacks are reached only through the main-queue delivery, gated by the lifetime
 * token and the running flag.
 */
#include "speech/SpeechAnalyzerWrapper.h"

#include <new>

#include "runtime/Background.h"
#include "runtime/Continuation.h"
#include "runtime/Log.h"
#include "speech/MainQueueDelivery.h"

namespace ovara {

// What result handlers reach from the platform's threads.
struct SpeechAnalyzerWrapper::Shared {
    Shared(MainQueue& queue, SpeechAnalyzerWrapper* owner, std::weak_ptr<void> token)
        : delivery(queue, owner, std::move(token)) {}

    MainQueueDelivery<SpeechAnalyzerWrapper> delivery;
    // Read by capture threads, the processing queue and result handlers; start() sets it and
    // stop() clears it.
    Guarded<bool> running{false};
};

SpeechAnalyzerWrapper::SpeechAnalyzerWrapper(MainQueue& queue, SpeechAnalysisServices& services,
                                             SpeechAssetInventory& assets, AudioConverterFactory& converters,
                                             Executor* background)
    : queue_(queue),
      services_(services),
      assets_(assets),
      converters_(converters),
      ownBackground_(background ? nullptr : std::make_unique<BackgroundExecutor>(2)),
      background_(background ? *background : *ownBackground_),
      shared_(std::make_shared<Shared>(queue, this, lifetime_.token())) {}

SpeechAnalyzerWrapper::~SpeechAnalyzerWrapper() { stop(); }

void SpeechAnalyzerWrapper::start(const std::string& locale, const std::vector<std::string>&, bool) {
    shared_->running.set(true);
    transcriber_ = services_.makeTranscriber(locale);
    analyzer_ = services_.makeAnalyzer(transcriber_);
    auto input = std::make_shared<AnalyzerInputStream>();
    inputContinuation_.set(input);
    // An earlier start's tasks go on until stop().
    analyzeTask_ = analyze(lifetime_.token(), transcriber_, analyzer_, std::move(input)).start(queue_);
}

Task<void> SpeechAnalyzerWrapper::analyze(std::weak_ptr<void> token, std::shared_ptr<SpeechTranscriber> transcriber,
                                          std::shared_ptr<SpeechAnalyzer> analyzer,
                                          std::shared_ptr<AnalyzerInputStream> input) {
    // Awaiters are named locals: GCC 12 destroys some co_await temporaries
    // twice when a suspended frame is destroyed.
    if (token.expired()) co_return;
    try {
        // Once a format is found here or by a preload, later starts skip the background lookup.
        std::optional<AudioFormat> format = targetFormat_.get();
        if (!format) {
            SpeechAnalysisServices* services = &services_;
            auto findFormat = inBackground(queue_, background_,
                                           [services, transcriber] { return services->bestAudioFormat(*transcriber); });
            format = co_await findFormat;
            // Each suspension may outlive the back end, so the token is checked again before
            // members are touched.
            if (token.expired()) co_return;
            targetFormat_.set(format);
        }
        auto prepare = inBackground(queue_, background_, [analyzer, format] { analyzer->prepare(format); });
        co_await prepare;
        if (token.expired()) co_return;
        // Results are subscribed only after preparation has finished.
        subscribeToResults(transcriber);
        // Turns the analyzer's completion callback into an awaitable that resumes on the main
        // queue.
        auto analysis = withContinuation<std::optional<Error>>(
            queue_, [analyzer, input](std::function<void(std::optional<Error>)> resume) {
                analyzer->analyze(input, [resume](const std::optional<Error>& error) { resume(error); });
            });
        auto ended = co_await analysis;
        // An error that ends the analysis joins any error thrown earlier in the handler below.
        if (ended) throw ErrorException(*ended);
    } catch (const TaskCancelled&) {
    } catch (const ErrorException& e) {
        // Cancellation ends quietly. Other errors go through the delivery, so onError runs on the
        // main thread, and only while the back end exists.
        if (!token.expired()) shared_->delivery.post([error = e.error()](SpeechAnalyzerWrapper& w) { w.onError(error); });
    }
}

void SpeechAnalyzerWrapper::subscribeToResults(const std::shared_ptr<SpeechTranscriber>& transcriber) {
    // A weak reference, so the platform's handler does not keep Shared alive after the back end is
    // gone.
    std::weak_ptr<Shared> weak = shared_;
    transcriber->subscribe(
        [weak](const TranscriptionResult& result) {
            auto shared = weak.lock();
            // Results that arrive after stop() or after destruction are dropped.
            if (!shared || !shared->running.get()) return;
            // Interim text is always the whole current volatile result.
            shared->delivery.post([result](SpeechAnalyzerWrapper& w) {
                if (result.isFinal)
                    w.onFinalTranscript(result.text);
                else
                    w.onTranscript(result.text);
            });
        },
        [](const std::optional<Error>& error) {
            // The analysis reports its own end; a failing result sequence only needs saying.
            if (error)
                log::warning(log::Category::speech, "transcription results ended: " + error->localizedDescription);
        });
    // Kept so that stop() can unsubscribe.
    resultsSubscription_ = transcriber;
}

void SpeechAnalyzerWrapper::appendBuffer(PcmBufferPtr buffer) {
    // Null buffers, and buffers arriving before start or after stop, are dropped at once.
    if (!buffer || !shared_->running.get()) return;
    processingQueue_.execute([this, buffer = std::move(buffer)] { processBuffer(buffer); });
}

void SpeechAnalyzerWrapper::processBuffer(const PcmBufferPtr& buffer) {
    const auto target = targetFormat_.get();
    // Until the target format is known, buffers are dropped, not held.
    if (!shared_->running.get() || !target) return;
    if (!audio_format::isUsable(*buffer)) return;
    // A buffer already in the target format is passed on without conversion.
    if (buffer->format() == *target) {
        yield(buffer);
        return;
    }
    PcmBufferPtr source = buffer;
    const auto& format = buffer->format();
    // Interleaved or multichannel audio is first converted to mono float at the same rate, so the
    // second converter sees only a single non-interleaved channel.
    if (format.interleaved || format.channelCount > 1) {
        auto mono = monoFloat32Format(format.sampleRate);
        if (!mono) return;
        source = convertBuffer(*buffer, monoConverter_, *mono, buffer->frameLength());
        if (!source) return;
    }
    auto capacity = audio_format::outputCapacity(source->format().sampleRate, target->sampleRate,
                                                 source->frameLength());
    // When no output size can be worked out, the buffer is dropped.
    if (!capacity) return;
    if (auto output = convertBuffer(*source, audioConverter_, *target, *capacity)) yield(std::move(output));
}

// Converts with the cached converter, replacing it when the input format has
// changed. Nothing when the conversion cannot be made or gives no frames.
PcmBufferPtr SpeechAnalyzerWrapper::convertBuffer(const PcmBuffer& source, std::unique_ptr<AudioConverter>& converter,
                                                  const AudioFormat& to, std::uint32_t capacity) {
    // A change of either format rebuilds the converter; capture moving from 48 kHz to 44.1 kHz,
    // for example, forces a new one.
    if (!converter || converter->inputFormat() != source.format() || converter->outputFormat() != to) {
        converter = converters_.makeConverter(source.format(), to);
        if (!converter) return nullptr;
    }
    std::shared_ptr<PcmBuffer> output;
    try {
        output = std::make_shared<PcmBuffer>(to, capacity);
    } catch (const std::bad_alloc&) {
        // The flag makes this warning appear once per back end, however many buffers are lost.
        log::warnOnce(outOfMemoryReported_, log::Category::speech, "out of memory converting audio; buffers dropped");
        return nullptr;
    }
    auto frames = converter->convert(source, *output);
    // A failed or empty conversion gives null, so nothing empty reaches the stream.
    if (!frames || *frames == 0) return nullptr;
    return output;
}

std::optional<AudioFormat> SpeechAnalyzerWrapper::monoFloat32Format(double sampleRate) {
    // The mono format is cached per sample rate.
    if (monoFormat_ && monoFormat_->sampleRate == sampleRate) return monoFormat_;
    const auto format = AudioFormat::monoFloat(sampleRate);
    if (!audio_format::isUsable(format)) return std::nullopt;
    monoFormat_ = format;
    return monoFormat_;
}

void SpeechAnalyzerWrapper::yield(PcmBufferPtr buffer) {
    // Without a stream (before start, or once stop has finished it), the buffer is dropped.
    if (auto input = inputContinuation_.get()) input->yield(std::move(buffer));
}

void SpeechAnalyzerWrapper::stop() {
    // Cleared first, so capture threads and result handlers stop feeding in before the task and
    // the analyzer are cancelled.
    shared_->running.set(false);
    if (resultsSubscription_) resultsSubscription_->unsubscribe();
    resultsSubscription_.reset();
    analyzeTask_.cancel();
    analyzeTask_ = {};
    if (analyzer_) analyzer_->cancel();
    // Queued behind any pending buffers, so those are processed first, and the converters are only
    // touched from this queue.
    processingQueue_.execute([this] {
        if (auto input = inputContinuation_.exchange(nullptr)) input->finish();
        audioConverter_.reset();
        monoConverter_.reset();
    });
    // Blocks until the queue is empty, which is why stop() must not run on that queue.
    processingQueue_.drain();
    // The analyzer and the transcriber are released only after the last queued block has finished
    // with them.
    analyzer_.reset();
    transcriber_.reset();
}

}  // namespace ovara
