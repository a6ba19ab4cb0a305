// Main thread.
#include "main/RequestHandling.h"

#include "linux/instance/RequestProtocol.h"
#include "main/CommandLine.h"

namespace ovara {
namespace {

using instance::kSourceRequest;
using instance::kToggleRequest;

// The first words of the answer while onboarding shows.
constexpr const char* kOnboardingShows = "Ovara is showing its first-run setup; ";

}  // namespace

void carryOutRequest(const std::string& request, const RequestActions& actions, instance::RequestServer::Reply reply) {
    if (request == kToggleRequest) {
        // Carried out once a start under way has ended: it would be ignored
        // then, as a second press of the hotkey is, and answered as done.
        actions.whenSettled([actions, reply] {
            if (!actions.sessionShown()) return reply(std::string(kOnboardingShows) + "there is nothing to start yet");
            if (!reply.takeOnOrDrop()) return;
            const bool starts = actions.whyNotListening().has_value();
            actions.toggle();
            if (!starts) return reply(std::nullopt);
            actions.whenSettled([actions, reply] { reply(actions.whyNotListening()); });
        });
        return;
    }
    if (auto source = sourceRequest(request)) {
        actions.whenSettled([actions, reply, source = *source] {
            // Onboarding ends in a new run, which would not keep it.
            if (!actions.sessionShown()) {
                return reply(std::string(kOnboardingShows) + "choose the source once it is done");
            }
            if (!reply.takeOnOrDrop()) return;
            actions.chooseSource(source);
            reply(std::nullopt);
        });
        return;
    }
    if (request.starts_with(kSourceRequest)) {
        std::string known;
        for (auto source : audio_source::kAllCases) {
            if (!known.empty()) known += source == audio_source::kAllCases.back() ? " or " : ", ";
            known += audio_source::rawValue(source);
        }
        return reply("the source must be " + known);
    }
    reply("Ovara does not know the request '" + request + "'");
}

}  // namespace ovara
