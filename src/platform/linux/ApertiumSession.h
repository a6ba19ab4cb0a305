#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Executor.h"
#include "platform/TranslationServices.h"
#include "platform/linux/ApertiumModes.h"
#include "platform/linux/ApertiumPipeline.h"

namespace ovara::apertium {

inline constexpr const char* kApertiumErrorDomain = "Apertium";
enum ApertiumErrorCode { kNoRoute = 1, kTranslationFailed = 2, kNotInstalled = 3 };

struct ApertiumOptions {
    // Searched in order; the first folder holding a mode name wins.
    std::vector<std::string> modeDirectories{"/usr/share/apertium/modes"};
    // Bound of one request, starting the programs included.
    std::chrono::milliseconds requestTimeout{5000};
    // Translated once when a session is made, so the first caption is fast.
    std::string warmUpText = "Hello, this starts the translator.";
};

// Translates through one pipeline per mode of its route, kept running and
// reused for every text, on a worker thread of its own. An empty route
// passes text through unchanged (same source and target).
class ApertiumSession final : public TranslationSession {
public:
    ApertiumSession(TranslationSessionConfiguration configuration, std::optional<Route> route, ApertiumOptions options);
    ~ApertiumSession() override;

    const TranslationSessionConfiguration& configuration() const override { return configuration_; }
    void translate(const std::string& text, std::function<void(TranslationOutcome)> completion) override;

    // Blocks until the worker has translated the text (benchmarks, tools).
    TranslationOutcome translateAndWait(const std::string& text);
    // Process ids of every running program, in route order.
    std::vector<pid_t> processIds();

private:
    // Worker thread only.
    TranslationOutcome translateOnWorker(const std::string& text);
    void prepareOnWorker();

    const TranslationSessionConfiguration configuration_;
    const std::optional<Route> route_;
    const ApertiumOptions options_;
    std::vector<std::unique_ptr<ApertiumPipeline>> pipelines_;  // worker thread only
    std::optional<Error> setupError_;                           // worker thread only
    SerialQueue worker_;  // last: joined before the pipelines go
};

}  // namespace ovara::apertium
