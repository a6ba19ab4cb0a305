/*
 * Checks that LinuxPermissions reports microphone and speech recognition as authorized and that
 * both requests call their callback before returning, so no queue has to be pumped.
 */
#include <gtest/gtest.h>

#include <optional>

#include "linux/qt/LinuxPermissions.h"

using namespace ovara;

namespace {

TEST(LinuxPermissions, EverythingIsGrantedAndRequestsAnswerAtOnce) {
    qt::LinuxPermissions permissions;
    EXPECT_EQ(permissions.microphoneStatus(), PermissionStatus::authorized);
    EXPECT_EQ(permissions.speechRecognitionStatus(), PermissionStatus::authorized);

    std::optional<bool> microphone;
    std::optional<PermissionStatus> speech;
    // The callbacks write into optionals, so a callback that was never called leaves its optional
    // empty and fails the checks below.
    permissions.requestMicrophoneAccess([&](bool granted) { microphone = granted; });
    permissions.requestSpeechRecognitionAuthorization([&](PermissionStatus status) { speech = status; });
    EXPECT_EQ(microphone, true);
    EXPECT_EQ(speech, PermissionStatus::authorized);

    // A request without an answer to give is harmless.
    permissions.requestMicrophoneAccess(nullptr);
    permissions.requestSpeechRecognitionAuthorization(nullptr);
}

}  // namespace
