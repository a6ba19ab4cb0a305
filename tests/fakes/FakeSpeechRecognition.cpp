/*
 * Records every recognition task and appended buffer so tests can inspect them from any thread.
 * Keeps one recognizer per locale the test adds, and holds authorization requests until
 * answerAuthorization replies to them with the current status.
 */
#include "fakes/FakeSpeechRecognition.h"

namespace ovara::fakes {

void FakeSpeechRequest::append(PcmBufferPtr buffer) {
    // The count rises before the buffer is stored, so a concurrent reader may see appendedCount
    // briefly ahead of appended().
    appendedCount_.fetch_add(1);
    std::lock_guard lock(mutex_);
    appended_.push_back(std::move(buffer));
}

std::vector<PcmBufferPtr> FakeSpeechRequest::appended() const {
    std::lock_guard lock(mutex_);
    return appended_;
}

std::shared_ptr<SpeechAudioBufferRequest> FakeSpeechRecognizer::makeRequest(SpeechRequestOptions options) {
    return std::make_shared<FakeSpeechRequest>(std::move(options));
}

std::shared_ptr<SpeechRecognitionTask> FakeSpeechRecognizer::recognitionTask(
    std::shared_ptr<SpeechAudioBufferRequest> request, SpeechResultHandler handler) {
    // The request must come from makeRequest, because the cast is unchecked.
    auto task = std::make_shared<FakeSpeechTask>(std::static_pointer_cast<FakeSpeechRequest>(request),
                                                 std::move(handler));
    std::lock_guard lock(mutex_);
    tasks_.push_back(task);
    return task;
}

std::vector<std::shared_ptr<FakeSpeechTask>> FakeSpeechRecognizer::tasks() const {
    std::lock_guard lock(mutex_);
    return tasks_;
}

std::shared_ptr<FakeSpeechTask> FakeSpeechRecognizer::lastTask() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty() ? nullptr : tasks_.back();
}

std::shared_ptr<FakeSpeechRecognizer> FakeSpeechRecognitionServices::addRecognizer(const std::string& locale) {
    // operator[] makes an empty slot on first use; a later add for the same locale returns the
    // existing recognizer.
    auto& slot = recognizers_[locale];
    if (!slot) slot = std::make_shared<FakeSpeechRecognizer>();
    return slot;
}

void FakeSpeechRecognitionServices::requestAuthorization(std::function<void(SpeechAuthorizationStatus)> completion) {
    pendingAuthorization_.push_back(std::move(completion));
}

std::shared_ptr<SpeechRecognizer> FakeSpeechRecognitionServices::recognizer(const std::string& locale) {
    // Misses are counted too, and they return null.
    ++recognizerRequests_;
    auto found = recognizers_.find(locale);
    return found == recognizers_.end() ? nullptr : found->second;
}

void FakeSpeechRecognitionServices::answerAuthorization() {
    // Pending requests are moved out first, so a completion that requests again is kept for the
    // next answer instead of joining this loop.
    auto pending = std::move(pendingAuthorization_);
    pendingAuthorization_.clear();
    for (auto& completion : pending) completion(status);
}

}  // namespace ovara::fakes
