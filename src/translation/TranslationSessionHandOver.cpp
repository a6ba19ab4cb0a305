#include "translation/TranslationSessionHandOver.h"

namespace ovara {

TranslationSessionHandOver::TranslationSessionHandOver(MainQueue& queue, TranslationServices& services, Source source)
    : queue_(queue), services_(services), source_(std::move(source)) {}

void TranslationSessionHandOver::start() {
    if (!started_) {
        started_ = true;
        triggerChanges_ = source_.trigger.observe(
            lifetime_.weakly([this] { follow(source_.configuration.peek()); }));
    }
    follow(source_.configuration.peek());
}

void TranslationSessionHandOver::follow(std::optional<Configuration> next) {
    // An equal configuration keeps the request under way, as the platform's task does.
    if (next == config_) return;
    config_ = std::move(next);
    const std::uint64_t request = ++request_;
    if (!config_) return;
    TranslationSessionPtr session = services_.makeSession(*config_);
    // The platform delivers later, never inside the change that asked.
    queue_.post(lifetime_.weakly([this, request, session = std::move(session)] {
        if (request != request_ || !config_) return;
        source_.deliver(session, *config_);
    }));
}

}  // namespace ovara
