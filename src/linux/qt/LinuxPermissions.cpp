/*
 * Grants both requests, calling the completion at once on the calling thread, before returning.
 */
#include "linux/qt/LinuxPermissions.h"

namespace ovara::qt {

void LinuxPermissions::requestMicrophoneAccess(std::function<void(bool)> completion) {
    if (completion) completion(true);
}

void LinuxPermissions::requestSpeechRecognitionAuthorization(std::function<void(PermissionStatus)> completion) {
    if (completion) completion(PermissionStatus::authorized);
}

}  // namespace ovara::qt
