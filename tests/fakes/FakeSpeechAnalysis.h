#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/SpeechAnalysisServices.h"

namespace ovara::fakes {

// Results are emitted by the test on the calling thread.
class FakeSpeechTranscriber final : public SpeechTranscriber {
public:
    explicit FakeSpeechTranscriber(std::string locale) : locale_(std::move(locale)) {}
    const std::string& locale() const override { return locale_; }
    void subscribe(std::function<void(const TranscriptionResult&)> onResult,
                   std::function<void(const std::optional<Error>&)> onEnd) override;
    void unsubscribe() override;

    // Returns whether anyone was subscribed.
    bool emit(const std::string& text, bool isFinal);
    bool isSubscribed() const;

private:
    std::string locale_;
    mutable std::mutex mutex_;
    std::function<void(const TranscriptionResult&)> onResult_;
};

// Consumes its stream into a list; the test decides how preparation ends.
// cancel() ends the analysis but keeps listening for the end of the stream,
// so a test can count how often the stream was finished.
class FakeSpeechAnalyzer final : public SpeechAnalyzer {
public:
    explicit FakeSpeechAnalyzer(std::shared_ptr<FakeSpeechTranscriber> transcriber)
        : transcriber_(std::move(transcriber)) {}

    void prepare(const std::optional<AudioFormat>& format) override;
    void analyze(std::shared_ptr<AnalyzerInputStream> input,
                 std::function<void(const std::optional<Error>&)> done) override;
    void cancel() override;

    // Ends the running analysis with an error, as a failing analyzer would.
    void fail(const Error& error);

    std::optional<Error> prepareError;
    // Runs on the yielding thread for each buffer, before it is kept.
    std::function<void(const PcmBufferPtr&)> onReceive;
    std::vector<PcmBufferPtr> received() const;
    std::optional<AudioFormat> preparedFormat() const;
    bool isPrepared() const;
    bool isAnalysing() const;
    int finishCount() const { return finishCount_.load(); }
    int cancelCount() const { return cancelCount_.load(); }
    const std::shared_ptr<FakeSpeechTranscriber>& transcriber() const { return transcriber_; }

private:
    void end(const std::optional<Error>& error);

    std::shared_ptr<FakeSpeechTranscriber> transcriber_;
    mutable std::mutex mutex_;
    std::vector<PcmBufferPtr> received_;
    std::optional<AudioFormat> preparedFormat_;
    bool prepared_ = false;
    std::shared_ptr<AnalyzerInputStream> input_;
    std::function<void(const std::optional<Error>&)> done_;
    std::atomic<int> finishCount_{0};
    std::atomic<int> cancelCount_{0};
};

class FakeSpeechAnalysisServices final : public SpeechAnalysisServices {
public:
    std::vector<std::string> supported{"en-US", "fr-FR"};
    std::vector<std::string> installed{"en-US"};
    std::optional<AudioFormat> bestFormat = AudioFormat::monoFloat(16000);

    std::vector<std::string> supportedLocales() override { return supported; }
    std::vector<std::string> installedLocales() override { return installed; }
    std::shared_ptr<SpeechTranscriber> makeTranscriber(const std::string& locale) override;
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber) override;
    std::optional<AudioFormat> bestAudioFormat(const SpeechTranscriber& transcriber) override;

    std::shared_ptr<FakeSpeechAnalyzer> lastAnalyzer() const;
    std::vector<std::string> transcriberLocales() const;
    int bestFormatRequests() const { return bestFormatRequests_.load(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeSpeechAnalyzer>> analyzers_;
    std::vector<std::string> transcriberLocales_;
    std::atomic<int> bestFormatRequests_{0};
};

// Reservations in a list; installation behaves as the test says and leaves
// a trace of what happened in `events`.
class FakeSpeechAssetInventory final : public SpeechAssetInventory {
public:
    enum class Install { nothingToInstall, succeeds, requestFails, downloadFails };

    std::vector<std::string> reserved;
    std::vector<std::string> released;
    std::vector<std::string> events;
    Install install = Install::succeeds;

    std::vector<std::string> reservedLocales() override { return reserved; }
    bool release(const std::string& locale) override;
    std::unique_ptr<AssetInstallationRequest> installationRequest(const SpeechTranscriber& transcriber) override;
};

}  // namespace ovara::fakes
