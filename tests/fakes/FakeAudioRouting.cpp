/*
 * Records each start with its arguments before throwing any scripted failure. On stop it counts,
 * runs onStop, then drops all three handlers, so later test deliveries find none.
 */
#include "fakes/FakeAudioRouting.h"

#include "runtime/Error.h"

namespace ovara::fakes {

void FakeAudioRouting::start(AudioSource source, const std::string& locale,
                             const std::vector<std::string>& contextualStrings, bool onDevice) {
    starts.push_back({source, locale, contextualStrings, onDevice});
    if (startFailure) throw ErrorException(*startFailure);
}

void FakeAudioRouting::stop() {
    ++stopCount;
    if (onStop) onStop();
    onTranscript = nullptr;
    onFinalTranscript = nullptr;
    onError = nullptr;
}

}  // namespace ovara::fakes
