/*
 * Takes recognizer transcripts on the main thread, trims them and drops unusable ones. It then
 * updates the shown transcript and passes the text on to translateSegment. The handlers given to
 * the audio router wrap these methods, so they do nothing once this object is gone.
 */
#include "app/AppState.h"
#include "app/AppStateText.h"
#include "runtime/Log.h"

namespace ovara {

void AppState::handleInterimTranscript(const std::string& text) {
    OVARA_ASSERT_MAIN_THREAD();
    std::string cleaned = transcript_text::trimmed(text);
    // Text under two characters, or only punctuation, clears the transcript only while the pill
    // still shows listening. Once translating, the last text stays on screen.
    if (!transcript_text::isUsable(cleaned)) {
        if (pillState.peek() == PillState::listening) currentTranscript.set(kEmptyText);
        return;
    }
    currentTranscript.set(cleaned);
    currentTranscriptIsFinal = false;
    // The first usable interim moves the pill from listening to translating; any other state is
    // left as it is.
    if (pillState.peek() == PillState::listening) pillState = PillState::translating;
    translateSegment(cleaned, false);
}

void AppState::handleFinalTranscript(const std::string& text) {
    OVARA_ASSERT_MAIN_THREAD();
    std::string cleaned = transcript_text::trimmed(text);
    if (!transcript_text::isUsable(cleaned)) return;
    if (log::enabled(log::Category::transcript, log::Level::info))
        log::info(log::Category::transcript, "final: " + cleaned);
    currentTranscript.set(cleaned);
    currentTranscriptIsFinal = true;
    translateSegment(cleaned, true);
}

std::function<void(const std::string&)> AppState::interimTranscriptHandler() {
    return lifetime_.weakly([this](const std::string& text) { handleInterimTranscript(text); });
}

std::function<void(const std::string&)> AppState::finalTranscriptHandler() {
    return lifetime_.weakly([this](const std::string& text) { handleFinalTranscript(text); });
}

}  // namespace ovara
