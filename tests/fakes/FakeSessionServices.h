/*
 * Bundles the session services an AppState needs: fake permissions, analytics, speech recognition
 * and speech analysis, plus an inline executor. environment() combines them with the caller's
 * queue, preferences, localizer, translation, system info and router into an AppStateEnvironment.
 */
#pragma once

#include <memory>

#include "app/AppState.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeAudioRouting.h"
#include "fakes/FakePermissions.h"
#include "fakes/FakeSpeechAnalysis.h"
#include "fakes/FakeSpeechRecognition.h"
#include "runtime/Executor.h"

namespace ovara::fakes {

// The session services an AppState needs besides translation and routing:
// permissions granted, an English recognizer, analytics recorded, background
// work run inline.
struct FakeSessionServices {
    FakePermissions permissions;
    FakeAnalytics analytics;
    FakeSpeechRecognitionServices speechRecognition;
    FakeSpeechAnalysisServices speechAnalysis;
    InlineExecutor background;

    FakeSessionServices() {
        permissions.microphone = PermissionStatus::authorized;
        permissions.speech = PermissionStatus::authorized;
        // With both statuses authorized and answerAtOnce set, every permission request completes
        // inside the request call with a grant.
        permissions.answerAtOnce = true;
        // Only en-US gets a recognizer, so any other locale looks up null.
        speechRecognition.addRecognizer("en-US");
    }

    AppStateEnvironment environment(MainQueue& queue, PreferencesStore& preferences, const Localizer& localizer,
                                    TranslationServices& translation, const SystemInfo& systemInfo,
                                    std::unique_ptr<AudioRouting> router) {
        // Ownership of the router moves into the environment.
        return AppStateEnvironment{queue,       preferences,       localizer,      translation, systemInfo,
                                   std::move(router), permissions, analytics, speechRecognition, speechAnalysis,
                                   background};
    }
};

}  // namespace ovara::fakes
