#pragma once

#include <functional>
#include <vector>

#include "platform/Permissions.h"

namespace ovara::fakes {

// Permissions with settable statuses. Requests are held until the test
// answers them (answerMicrophone/answerSpeech), unless answerAtOnce is set,
// in which case they are answered from the current status when made.
class FakePermissions final : public Permissions {
public:
    PermissionStatus microphone = PermissionStatus::notDetermined;
    PermissionStatus speech = PermissionStatus::notDetermined;
    bool answerAtOnce = false;
    int microphoneRequests = 0;
    int speechRequests = 0;

    PermissionStatus microphoneStatus() const override { return microphone; }
    PermissionStatus speechRecognitionStatus() const override { return speech; }

    void requestMicrophoneAccess(std::function<void(bool)> completion) override {
        ++microphoneRequests;
        if (answerAtOnce) {
            completion(microphone == PermissionStatus::authorized);
        } else {
            pendingMicrophone_.push_back(std::move(completion));
        }
    }
    void requestSpeechRecognitionAuthorization(std::function<void(PermissionStatus)> completion) override {
        ++speechRequests;
        if (answerAtOnce) {
            completion(speech);
        } else {
            pendingSpeech_.push_back(std::move(completion));
        }
    }

    // Answers every open microphone request and records the status the user chose.
    void answerMicrophone(bool granted) {
        microphone = granted ? PermissionStatus::authorized : PermissionStatus::denied;
        auto pending = std::move(pendingMicrophone_);
        pendingMicrophone_.clear();
        for (auto& completion : pending) completion(granted);
    }
    void answerSpeech(PermissionStatus status) {
        speech = status;
        auto pending = std::move(pendingSpeech_);
        pendingSpeech_.clear();
        for (auto& completion : pending) completion(status);
    }

private:
    std::vector<std::function<void(bool)>> pendingMicrophone_;
    std::vector<std::function<void(PermissionStatus)>> pendingSpeech_;
};

}  // namespace ovara::fakes
