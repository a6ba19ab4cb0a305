#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/SpeechServices.h"

namespace ovara::fakes {

// A request that counts what it is given; safe to append from any thread.
class FakeSpeechRequest final : public SpeechAudioBufferRequest {
public:
    explicit FakeSpeechRequest(SpeechRequestOptions options) : options_(std::move(options)) {}
    const SpeechRequestOptions& options() const override { return options_; }
    void append(PcmBufferPtr buffer) override;
    void endAudio() override { endAudioCount_.fetch_add(1); }

    std::vector<PcmBufferPtr> appended() const;
    int appendedCount() const { return appendedCount_.load(); }
    int endAudioCount() const { return endAudioCount_.load(); }

private:
    SpeechRequestOptions options_;
    mutable std::mutex mutex_;
    std::vector<PcmBufferPtr> appended_;
    std::atomic<int> appendedCount_{0};
    std::atomic<int> endAudioCount_{0};
};

// A task whose results the test scripts. deliver() calls the handler on the
// calling thread, which stands in for the platform's thread, even after
// cancel() (to imitate a result already on its way).
class FakeSpeechTask final : public SpeechRecognitionTask {
public:
    FakeSpeechTask(std::shared_ptr<FakeSpeechRequest> request, SpeechResultHandler handler)
        : request_(std::move(request)), handler_(std::move(handler)) {}
    void cancel() override {
        cancelCount_.fetch_add(1);
        if (onCancel_) onCancel_();
    }
    // Runs inside cancel() on the cancelling thread, so a test can act at that
    // moment. Set it before the task is shared with another thread.
    void setOnCancel(std::function<void()> hook) { onCancel_ = std::move(hook); }

    void deliver(const std::optional<SpeechRecognitionResult>& result, const std::optional<Error>& error) const {
        handler_(result, error);
    }
    void interim(const std::string& text) const { deliver(SpeechRecognitionResult{text, false}, std::nullopt); }
    void final(const std::string& text) const { deliver(SpeechRecognitionResult{text, true}, std::nullopt); }
    void fail(int code, const std::string& description = "failed") const {
        deliver(std::nullopt, Error{"kAFAssistantErrorDomain", code, description});
    }

    bool isCancelled() const { return cancelCount_.load() > 0; }
    const std::shared_ptr<FakeSpeechRequest>& request() const { return request_; }

private:
    std::shared_ptr<FakeSpeechRequest> request_;
    SpeechResultHandler handler_;
    std::atomic<int> cancelCount_{0};
    std::function<void()> onCancel_;
};

class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    bool available = true;

    bool isAvailable() const override { return available; }
    std::shared_ptr<SpeechAudioBufferRequest> makeRequest(SpeechRequestOptions options) override;
    std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechAudioBufferRequest> request,
                                                           SpeechResultHandler handler) override;

    std::vector<std::shared_ptr<FakeSpeechTask>> tasks() const;
    std::shared_ptr<FakeSpeechTask> lastTask() const;
    std::size_t taskCount() const { return tasks().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeSpeechTask>> tasks_;
};

// Recognizers for the locales the test names; every other locale has none.
class FakeSpeechRecognitionServices final : public SpeechRecognitionServices {
public:
    SpeechAuthorizationStatus status = SpeechAuthorizationStatus::authorized;

    // Makes (or returns) the recognizer of a locale.
    std::shared_ptr<FakeSpeechRecognizer> addRecognizer(const std::string& locale);

    void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> completion) override;
    std::shared_ptr<SpeechRecognizer> recognizer(const std::string& locale) override;

    // The authorization answer arrives when the test says so.
    void answerAuthorization();
    int recognizerRequests() const { return recognizerRequests_; }

private:
    std::map<std::string, std::shared_ptr<FakeSpeechRecognizer>> recognizers_;
    std::vector<std::function<void(SpeechAuthorizationStatus)>> pendingAuthorization_;
    int recognizerRequests_ = 0;
};

}  // namespace ovara::fakes
