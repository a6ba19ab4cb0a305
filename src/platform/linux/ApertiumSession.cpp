/*
 * Runs an Apertium translation session. The constructor queues setup on the session's serial
 * worker, which starts one pipeline per mode of the route and may translate the warm-up text. Each
 * translate call is queued behind that setup, so requests wait for it and run one at a time, in
 * order. A setup failure is kept in setupError_ and returned for every later text.
 */
#include "platform/linux/ApertiumSession.h"

#include <future>
#include <stdexcept>

#include "platform/linux/ApertiumStreamFormat.h"

namespace ovara::apertium {

ApertiumSession::ApertiumSession(TranslationSessionConfiguration configuration, std::optional<Route> route,
                                 ApertiumOptions options)
    : configuration_(std::move(configuration)),
      route_(std::move(route)),
      options_(std::move(options)),
      worker_("com.ovara.Apertium") {
    worker_.execute([this] {
        prepareOnWorker();
        // The warm-up outcome is discarded; it only starts the pipelines' programs.
        if (!setupError_ && !options_.warmUpText.empty()) (void)translateOnWorker(options_.warmUpText);
    });
}

ApertiumSession::~ApertiumSession() = default;

void ApertiumSession::prepareOnWorker() {
    if (!route_) {
        setupError_ = Error{kApertiumErrorDomain, kNoRoute,
                            "No installed Apertium translation from " + configuration_.source + " to " +
                                configuration_.target + "."};
        return;
    }
    try {
        for (const Mode& mode : *route_) {
            auto pipeline = std::make_unique<ApertiumPipeline>(pipelineCommands(mode.path, options_.requestTimeout));
            pipeline->start();
            pipelines_.push_back(std::move(pipeline));
        }
    } catch (const std::exception& e) {
        // Destroys the pipelines already started, so a failure on the second mode leaves none
        // running.
        pipelines_.clear();
        setupError_ = Error{kApertiumErrorDomain, kNotInstalled, e.what()};
    }
}

void ApertiumSession::translate(const std::string& text, std::function<void(TranslationOutcome)> completion) {
    worker_.execute([this, text, completion = std::move(completion)] { completion(translateOnWorker(text)); });
}

TranslationOutcome ApertiumSession::translateOnWorker(const std::string& text) {
    if (setupError_) return *setupError_;
    if (pipelines_.empty()) return text;  // same language on both sides
    // One deadline covers every leg: a two-mode route with a 5000ms timeout has 5000ms in all, not
    // per leg.
    auto deadline = std::chrono::steady_clock::now() + options_.requestTimeout;
    std::string current = text;
    try {
        for (auto& pipeline : pipelines_) {
            // Each leg gets plain text; marks of the first leg never reach the second.
            current = decodeAnswer(pipeline->request(encodeRequest(current), deadline));
        }
    } catch (const std::exception& e) {
        return Error{kApertiumErrorDomain, kTranslationFailed, e.what()};
    }
    return current;
}

TranslationOutcome ApertiumSession::translateAndWait(const std::string& text) {
    std::promise<TranslationOutcome> done;
    auto result = done.get_future();
    // The promise lives on this stack frame, and get() blocks until the worker sets it. Calling
    // this on the worker itself would wait on its own queue.
    translate(text, [&done](TranslationOutcome outcome) { done.set_value(std::move(outcome)); });
    return result.get();
}

std::vector<pid_t> ApertiumSession::processIds() {
    std::promise<std::vector<pid_t>> done;
    auto result = done.get_future();
    // Runs on the worker because pipelines_ is touched only there.
    worker_.execute([this, &done] {
        std::vector<pid_t> ids;
        for (auto& pipeline : pipelines_) {
            for (pid_t id : pipeline->processIds()) ids.push_back(id);
        }
        done.set_value(std::move(ids));
    });
    return result.get();
}

}  // namespace ovara::apertium
