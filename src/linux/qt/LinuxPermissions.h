#pragma once

#include "platform/Permissions.h"

namespace ovara::qt {

// A Linux desktop asks no permission for the microphone or for speech
// recognition: both are granted, and requests answer at once, before they return.
class LinuxPermissions final : public Permissions {
public:
    PermissionStatus microphoneStatus() const override { return PermissionStatus::authorized; }
    void requestMicrophoneAccess(std::function<void(bool)> completion) override;
    PermissionStatus speechRecognitionStatus() const override { return PermissionStatus::authorized; }
    void requestSpeechRecognitionAuthorization(std::function<void(PermissionStatus)> completion) override;
};

}  // namespace ovara::qt
