#pragma once

// Any thread; the session's work runs on a worker thread of its own.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Executor.h"
#include "platform/TranslationServices.h"
#include "linux/apertium/ApertiumModes.h"
#include "linux/apertium/ApertiumPackageInstaller.h"

namespace ovara::apertium {

inline constexpr const char* kApertiumErrorDomain = "Apertium";
enum ApertiumErrorCode { kNoRoute = 1, kTranslationFailed = 2, kNotInstalled = 3 };

struct ApertiumOptions {
    // Searched in order; the first folder holding a mode name wins.
    std::vector<std::string> modeDirectories{"/usr/share/apertium/modes"};
    // Where missing pair packages are installed for this user (its modes are
    // searched after the folders above); empty: nothing is installed.
    std::string installDirectory;
    // Fetches a package's .deb into a folder; empty: `apt-get download`.
    ApertiumPackageInstaller::Downloader download;
    // Bound of one request, starting the programs included.
    std::chrono::milliseconds requestTimeout{5000};
    // Translated once when a session is made, so the first caption is fast.
    std::string warmUpText = "Hello, this starts the translator.";

    // The app's options: the system's modes, and installs under the user's
    // data folder.
    static ApertiumOptions forUser();
};

// Translates through one pipeline per mode of its route, kept running and
// reused for every text, on a worker thread of its own. An empty route
// passes text through unchanged (same source and target).
class ApertiumSession final : public TranslationSession {
public:
    // `retirer` ends the session's programs and thread off the caller's
    // thread when the session goes (a replaced session must not hold up the
    // main thread); without one the destructor waits for them. Either way a
    // warm-up or request under way is given up at once, its programs killed,
    // and the requests queued behind it fail as closed.
    ApertiumSession(TranslationSessionConfiguration configuration, std::optional<Route> route, ApertiumOptions options,
                    std::shared_ptr<Executor> retirer = nullptr);
    ~ApertiumSession() override;

    const TranslationSessionConfiguration& configuration() const override { return configuration_; }
    void translate(const std::string& text, std::function<void(TranslationOutcome)> completion) override;

    // Blocks until the worker has translated the text (benchmarks, tools).
    TranslationOutcome translateAndWait(const std::string& text);
    // Process ids of every running program, in route order. Waits for the
    // warm-up, which runs first on the worker.
    std::vector<pid_t> processIds();

private:
    struct Core;

    const TranslationSessionConfiguration configuration_;
    std::unique_ptr<Core> core_;
    std::shared_ptr<Executor> retirer_;
};

}  // namespace ovara::apertium
