// The caller's thread, but for Core's worker parts (the session's worker).
#include "linux/apertium/ApertiumSession.h"

#include <future>
#include <stdexcept>
#include <stop_token>

#include "linux/apertium/ApertiumPipeline.h"
#include "linux/apertium/ApertiumStreamFormat.h"
#include "runtime/Log.h"

namespace ovara::apertium {

ApertiumOptions ApertiumOptions::forUser() {
    ApertiumOptions options;
    options.installDirectory = ApertiumPackageInstaller::defaultDirectory();
    if (options.installDirectory.empty()) {
        log::warning(log::Category::translation,
                     "no home folder: translation packs come only from the system's Apertium folder");
    }
    return options;
}

// Everything the worker touches. Destroyed after its worker has finished.
struct ApertiumSession::Core {
    Core(TranslationSessionConfiguration c, std::optional<Route> r, ApertiumOptions o)
        : configuration(std::move(c)), route(std::move(r)), options(std::move(o)), worker("com.ovara.Apertium") {}

    // Worker thread only.
    void prepare();
    TranslationOutcome translate(const std::string& text);

    static Error closedError() {
        return Error{kApertiumErrorDomain, kTranslationFailed, "The translation session was closed."};
    }

    const TranslationSessionConfiguration configuration;
    const std::optional<Route> route;
    const ApertiumOptions options;
    // Requested when the owner lets the session go: whatever the worker
    // waits for (a mode read, a request) is given up at once.
    std::stop_source closing;
    std::vector<std::unique_ptr<ApertiumPipeline>> pipelines;  // worker thread only
    std::optional<Error> setupError;                           // worker thread only
    std::uint64_t requestCount = 0;                            // worker thread only
    SerialQueue worker;  // last: joined before the pipelines go
};

void ApertiumSession::Core::prepare() {
    if (!route) {
        setupError = Error{kApertiumErrorDomain, kNoRoute,
                           "No installed Apertium translation from " + configuration.source + " to " +
                               configuration.target + "."};
        return;
    }
    try {
        for (const Mode& mode : *route) {
            auto pipeline = std::make_unique<ApertiumPipeline>(
                pipelineCommands(mode.path, options.requestTimeout, closing.get_token()));
            pipeline->start(closing.get_token());
            pipelines.push_back(std::move(pipeline));
        }
    } catch (const std::exception& e) {
        pipelines.clear();
        if (closing.stop_requested()) {
            setupError = closedError();  // nothing to report: nobody uses the session
            return;
        }
        setupError = Error{kApertiumErrorDomain, kNotInstalled, e.what()};
        // Every request of this session fails with it; say it once here.
        log::warning(log::Category::translation, "Apertium translation from " + configuration.source + " to " +
                                                     configuration.target + " could not start: " + e.what());
    }
}

TranslationOutcome ApertiumSession::Core::translate(const std::string& text) {
    if (setupError) return *setupError;
    if (closing.stop_requested()) return closedError();
    if (pipelines.empty()) return text;  // same language on both sides
    auto deadline = std::chrono::steady_clock::now() + options.requestTimeout;
    std::string current = text;
    try {
        for (auto& pipeline : pipelines) {
            // Each leg gets plain text; marks of the first leg never reach the second.
            const std::uint64_t tag = ++requestCount;
            auto answer =
                decodeAnswer(pipeline->request(encodeRequest(current, tag), deadline, closing.get_token()), tag);
            if (!answer) {
                // Another request's answer, or a cut one: every later answer
                // would be shifted too, so the programs start afresh.
                pipeline->stop();
                return Error{kApertiumErrorDomain, kTranslationFailed, "Apertium's answer was out of step."};
            }
            current = std::move(*answer);
        }
    } catch (const std::exception& e) {
        if (closing.stop_requested()) return closedError();
        return Error{kApertiumErrorDomain, kTranslationFailed, e.what()};
    }
    return current;
}

ApertiumSession::ApertiumSession(TranslationSessionConfiguration configuration, std::optional<Route> route,
                                 ApertiumOptions options, std::shared_ptr<Executor> retirer)
    : configuration_(configuration),
      core_(std::make_unique<Core>(std::move(configuration), std::move(route), std::move(options))),
      retirer_(std::move(retirer)) {
    Core* core = core_.get();
    core->worker.execute([core] {
        core->prepare();
        if (!core->setupError && !core->closing.stop_requested() && !core->options.warmUpText.empty()) {
            (void)core->translate(core->options.warmUpText);
        }
    });
}

ApertiumSession::~ApertiumSession() {
    // Never blocks: whatever the worker waits for is given up, its programs
    // killed and reaped, and what is queued behind it fails at once.
    core_->closing.request_stop();
    if (retirer_) {
        retirer_->execute([core = std::shared_ptr<Core>(std::move(core_))] {});
    }
}

void ApertiumSession::translate(const std::string& text, std::function<void(TranslationOutcome)> completion) {
    Core* core = core_.get();
    core->worker.execute([core, text, completion = std::move(completion)] { completion(core->translate(text)); });
}

TranslationOutcome ApertiumSession::translateAndWait(const std::string& text) {
    std::promise<TranslationOutcome> done;
    auto result = done.get_future();
    translate(text, [&done](TranslationOutcome outcome) { done.set_value(std::move(outcome)); });
    return result.get();
}

std::vector<pid_t> ApertiumSession::processIds() {
    std::promise<std::vector<pid_t>> done;
    auto result = done.get_future();
    Core* core = core_.get();
    core->worker.execute([core, &done] {
        std::vector<pid_t> ids;
        for (auto& pipeline : core->pipelines) {
            for (pid_t id : pipeline->processIds()) ids.push_back(id);
        }
        done.set_value(std::move(ids));
    });
    return result.get();
}

}  // namespace ovara::apertium
