#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/TranslationServices.h"
#include "runtime/Lifetime.h"
#include "runtime/MainQueue.h"
#include "runtime/Observable.h"

namespace ovara {

// Main thread. Obtains translation sessions for the session state's current
// configuration and hands them over, the way a caption view would while it
// is on screen. Nothing is obtained before start(). Every change of
// `trigger` re-reads `configuration`; a configuration that differs from the
// one held asks the platform for a session, which arrives later on the main
// queue. A session arriving after the held configuration changed (or went
// away) is dropped; an absent configuration leaves the last session where
// it was delivered.
class TranslationSessionHandOver {
public:
    using Configuration = TranslationSessionConfiguration;
    using Deliver = std::function<void(TranslationSessionPtr, Configuration)>;

    struct Source {
        Observable<std::int64_t>& trigger;
        const Observable<std::optional<Configuration>, NotifyEveryWrite>& configuration;
        Deliver deliver;
    };

    TranslationSessionHandOver(MainQueue& queue, TranslationServices& services, Source source);
    TranslationSessionHandOver(const TranslationSessionHandOver&) = delete;
    TranslationSessionHandOver& operator=(const TranslationSessionHandOver&) = delete;

    // The view came on screen: follows the configuration from now on.
    void start();

    // The configuration sessions are currently asked for.
    const std::optional<Configuration>& configuration() const { return config_; }

private:
    void follow(std::optional<Configuration> next);

    MainQueue& queue_;
    TranslationServices& services_;
    Source source_;
    std::optional<Configuration> config_;
    std::uint64_t request_ = 0;
    bool started_ = false;
    Lifetime lifetime_;
    Subscription triggerChanges_;
};

}  // namespace ovara
