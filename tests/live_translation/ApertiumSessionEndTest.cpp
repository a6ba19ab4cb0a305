// The test's thread, a helper thread that ends sessions and services, and
// the sessions' own workers.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "linux/apertium/ApertiumSession.h"
#include "linux/apertium/ApertiumTranslationServices.h"
#include "support/LiveServices.h"
#include "support/ScratchFolder.h"
#include "support/WaitUntil.h"

namespace ovara::apertium {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far beyond any wait here: a session that waited for it would hold the test
// up until the stalled programs are killed below.
constexpr std::chrono::minutes kStalledTimeout{10};
constexpr std::chrono::seconds kGenerous{30};

// Programs that note their process id and then stall: `stall` for every
// program of the mode's pipeline, and the same as apertium-wblank-mode (bin/)
// for a mode that is never read.
class ApertiumSessionEndThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        root = testing::freshScratchFolder("ovara-session-end");
        const fs::path stall = root / "stall";
        std::ofstream(stall) << "#!/bin/sh\necho $$ >> '" << (root / "pids").string() << "'\nexec sleep 600\n";
        fs::permissions(stall, fs::perms::owner_all);
        fs::create_directories(root / "bin");
        fs::copy_file(stall, root / "bin" / "apertium-wblank-mode");
        fs::permissions(root / "bin" / "apertium-wblank-mode", fs::perms::owner_all);
        fs::create_directories(root / "modes");
        std::ofstream(root / "modes" / "eng-spa.mode") << stall.string() << " | " << stall.string() << "\n";
    }
    void TearDown() override { fs::remove_all(root); }

    ApertiumOptions options() const {
        ApertiumOptions o;
        o.modeDirectories = {(root / "modes").string()};
        o.requestTimeout = kStalledTimeout;
        return o;
    }
    Route route() const { return Route{Mode{"eng-spa", (root / "modes" / "eng-spa.mode").string(), "en", "es"}}; }

    // The process ids the stalled programs noted, whole lines only.
    std::vector<pid_t> started() const {
        std::vector<pid_t> pids;
        std::ifstream in(root / "pids");
        std::string line;
        while (std::getline(in, line) && !in.eof()) pids.push_back(static_cast<pid_t>(std::stol(line)));
        return pids;
    }
    bool startedCountReaches(std::size_t count) const {
        return testing::waitUntil([&] { return started().size() >= count; }, kGenerous);
    }
    // Runs `end` on a thread of its own and waits for it to return. If it
    // does not, the stalled programs are killed so that it can, and the test
    // fails saying what still waited.
    void expectPromptEnd(const std::function<void()>& end, const std::string& what) {
        auto done = std::async(std::launch::async, end);
        if (done.wait_for(kGenerous) != std::future_status::ready) {
            ADD_FAILURE() << what << " still waited for its stalled programs after " << kGenerous.count() << " s";
            for (pid_t pid : started()) ::kill(pid, SIGKILL);
        }
        done.get();
    }
    void expectAllReaped() {
        for (pid_t pid : started()) {
            errno = 0;
            EXPECT_TRUE(::kill(pid, 0) == -1 && errno == ESRCH) << "program " << pid << " was not killed and reaped";
        }
    }

    fs::path root;
};

// A session let go in the middle of its start, its warm-up or a request
// stops waiting at once: its programs are killed and reaped before its
// destructor returns, and what was asked of it fails as closed.
TEST_F(ApertiumSessionEndThreaded, DestroyedSessionGivesUpWhatIsUnderWay) {
    OVARA_REQUIRE_LIVE_SERVICES();
    struct Case {
        const char* underWay;
        std::string warmUpText;
        bool modeRead;         // apertium-wblank-mode stalls
        std::size_t programs;  // stalled programs that note their id
    };
    const std::vector<Case> cases = {
        {"the warm-up", "Hello, this starts the translator.", false, 2},
        {"a request", "", false, 2},
        {"reading the mode", "Hello, this starts the translator.", true, 1},
    };
    const char* savedPath = std::getenv("PATH");
    const std::string path = savedPath ? savedPath : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.underWay);
        fs::remove(root / "pids");
        // Set before the session's worker starts, put back after it has gone.
        if (c.modeRead) ::setenv("PATH", ((root / "bin").string() + ":" + path).c_str(), 1);
        ApertiumOptions o = options();
        o.warmUpText = c.warmUpText;
        auto session = std::make_unique<ApertiumSession>(TranslationSessionConfiguration{"en", "es", std::nullopt},
                                                         route(), o);
        std::promise<TranslationOutcome> answered;
        auto answer = answered.get_future();
        session->translate("Good morning.", [&answered](TranslationOutcome outcome) { answered.set_value(outcome); });
        ASSERT_TRUE(startedCountReaches(c.programs)) << "the stalled programs never started";

        expectPromptEnd([&session] { session.reset(); }, "the session's destructor");
        ::setenv("PATH", path.c_str(), 1);
        expectAllReaped();
        ASSERT_EQ(answer.wait_for(0s), std::future_status::ready) << "the request was never answered";
        auto outcome = answer.get();
        ASSERT_TRUE(std::holds_alternative<Error>(outcome));
        EXPECT_EQ(std::get<Error>(outcome).code, kTranslationFailed);
        EXPECT_NE(std::get<Error>(outcome).localizedDescription.find("closed"), std::string::npos)
            << std::get<Error>(outcome).localizedDescription;
    }
}

// Replaced sessions end on the services' retire queue; the services' own end
// waits for that queue, which no stalled warm-up holds up.
TEST_F(ApertiumSessionEndThreaded, ServicesEndWhileReplacedSessionsAreStillWarmingUp) {
    OVARA_REQUIRE_LIVE_SERVICES();
    auto services = std::make_unique<ApertiumTranslationServices>(options());
    ASSERT_TRUE(services->installedRoute("en", "es"));
    std::vector<std::shared_ptr<ApertiumSession>> sessions;
    for (int i = 0; i < 3; ++i) sessions.push_back(services->makeApertiumSession({"en", "es", std::nullopt}));
    std::promise<TranslationOutcome> answered;
    auto answer = answered.get_future();
    sessions.back()->translate("Good morning.", [&answered](TranslationOutcome outcome) { answered.set_value(outcome); });
    ASSERT_TRUE(startedCountReaches(2 * sessions.size())) << "the stalled programs never started";

    sessions.clear();
    expectPromptEnd([&services] { services.reset(); }, "the services' destructor");
    expectAllReaped();
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready) << "the queued request was never answered";
    auto outcome = answer.get();
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome).code, kTranslationFailed);
}

}  // namespace
}  // namespace ovara::apertium
