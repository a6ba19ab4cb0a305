#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AudioConverter.h"
#include "runtime/Executor.h"
#include "runtime/Guarded.h"
#include "runtime/Lifetime.h"
#include "runtime/MainQueue.h"
#include "platform/SpeechAnalysisServices.h"
#include "runtime/Task.h"
#include "speech/SpeechModelPreloading.h"
#include "speech/SpeechRecognizerProtocol.h"

namespace ovara {

// The analyzer back end: captured buffers are converted to the analyzer's
// format on a serial processing queue and streamed to a speech analyzer with
// one transcriber; its volatile and final results come back as interim and
// final text. Also prepares speech models ahead of time (preload).
class SpeechAnalyzerWrapper final : public SpeechRecognizerProtocol, public SpeechModelPreloading {
public:
    static constexpr std::size_t kReservedLocaleLimit = 5;
    static constexpr const char* kProcessingQueueLabel = "com.ovara.SpeechAnalyzer.processing";

    // Blocking platform calls (best format, preparation, downloads) run on
    // `background`; without one the back end keeps a small pool of its own.
    SpeechAnalyzerWrapper(MainQueue& queue, SpeechAnalysisServices& services, SpeechAssetInventory& assets,
                          AudioConverterFactory& converters, Executor* background = nullptr);
    ~SpeechAnalyzerWrapper() override;
    SpeechAnalyzerWrapper(const SpeechAnalyzerWrapper&) = delete;
    SpeechAnalyzerWrapper& operator=(const SpeechAnalyzerWrapper&) = delete;

    // Never fails; only the locale is used.
    void start(const std::string& locale, const std::vector<std::string>& contextualStrings, bool onDevice) override;
    void appendBuffer(PcmBufferPtr buffer) override;
    // Waits for the processing queue; never call it from that queue.
    void stop() override;

    void preload(const std::string& locale, std::function<void()> onDownloadStart,
                 std::function<void()> onDownloadEnd) override;

    // The analyzer's format once known; kept across starts.
    std::optional<AudioFormat> targetFormat() const { return targetFormat_.get(); }
    // Waits until the buffers appended so far have been processed.
    void waitForProcessing() { processingQueue_.drain(); }

private:
    struct Shared;

    // Both tasks start later on the main queue and use `this` only while
    // `token` (taken when they are made) lives.
    Task<void> analyze(std::weak_ptr<void> token, std::shared_ptr<SpeechTranscriber> transcriber,
                       std::shared_ptr<SpeechAnalyzer> analyzer, std::shared_ptr<AnalyzerInputStream> input);
    Task<void> runPreload(std::weak_ptr<void> token, std::string locale, std::function<void()> onDownloadStart,
                          std::function<void()> onDownloadEnd);
    void subscribeToResults(const std::shared_ptr<SpeechTranscriber>& transcriber);
    void processBuffer(const PcmBufferPtr& buffer);
    std::optional<AudioFormat> monoFloat32Format(double sampleRate);
    PcmBufferPtr convertBuffer(const PcmBuffer& source, std::unique_ptr<AudioConverter>& converter,
                               const AudioFormat& to, std::uint32_t capacity);
    void yield(PcmBufferPtr buffer);

    MainQueue& queue_;
    SpeechAnalysisServices& services_;
    SpeechAssetInventory& assets_;
    AudioConverterFactory& converters_;
    std::unique_ptr<BackgroundExecutor> ownBackground_;
    Executor& background_;
    Lifetime lifetime_;  // before shared_, which takes its token
    std::shared_ptr<Shared> shared_;

    // Main thread.
    std::shared_ptr<SpeechAnalyzer> analyzer_;
    std::shared_ptr<SpeechTranscriber> transcriber_;
    TaskHandle analyzeTask_;
    std::shared_ptr<SpeechTranscriber> resultsSubscription_;

    // Shared with the processing queue and the analysis and preload tasks.
    Guarded<std::shared_ptr<AnalyzerInputStream>> inputContinuation_;
    Guarded<std::optional<AudioFormat>> targetFormat_;

    // Processing queue only.
    std::unique_ptr<AudioConverter> audioConverter_;
    std::unique_ptr<AudioConverter> monoConverter_;
    std::optional<AudioFormat> monoFormat_;
    std::atomic<bool> outOfMemoryReported_{false};

    // Last: it finishes its queued blocks before anything above goes away.
    SerialQueue processingQueue_{kProcessingQueueLabel};
};

}  // namespace ovara
