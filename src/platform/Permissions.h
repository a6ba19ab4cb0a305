#pragma once

#include <functional>

namespace ovara {

enum class PermissionStatus { notDetermined, denied, restricted, authorized };

// The user's permissions that listening needs. Answers to requests may arrive
// on any thread (possibly before the request returns); callers post to the
// main queue before they act on them.
class Permissions {
public:
    virtual ~Permissions() = default;

    virtual PermissionStatus microphoneStatus() const = 0;
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> completion) = 0;

    virtual PermissionStatus speechRecognitionStatus() const = 0;
    virtual void requestSpeechRecognitionAuthorization(std::function<void(PermissionStatus)> completion) = 0;
};

}  // namespace ovara
