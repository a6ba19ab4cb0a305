/*
 * Drives the real AppcastUpdater through UpdaterViewModel against a LocalHttpServer on the
 * loopback address, with each test pumping the main queue itself. RecordingPresenter stands in for
 * the user: every presentation is appended to `shown`, and its dismiss callback is kept in
 * `close`, so a test calls close() to act as the user closing the window. Every model built by
 * makeModel shares the fixture's queue, `shown`, `close` and `cyclesFinished`. A cycle only counts
 * as finished once the delegate proxy reports it, and for a shown result that happens when close()
 * is called.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UpdaterViewModel.h"
#include "live_services/LocalHttpServer.h"
#include "platform/PreferencesStore.h"
#include "runtime/RealtimeMainQueue.h"
#include "linux/net/AppcastUpdater.h"

using namespace ovara;
using namespace std::chrono_literals;
using net::AppcastUpdater;
using ovara::testing::LocalHttpServer;

namespace {

// Records what the user would see and lets the test close it.
class RecordingPresenter final : public net::UpdatePresenter {
public:
    struct Shown {
        std::string what;
        std::string detail;
    };
    explicit RecordingPresenter(std::vector<Shown>& shown, std::function<void()>& close) : shown_(shown), close_(close) {}

    void showUpdateAvailable(const net::AppcastItem& update, const std::string&, std::function<void()> dismissed) override {
        record("update", update.displayVersion + " " + update.downloadPage, std::move(dismissed));
    }
    void showUpToDate(const std::string& current, std::function<void()> dismissed) override {
        record("upToDate", current, std::move(dismissed));
    }
    void showUpdatesNotConfigured(std::function<void()> dismissed) override {
        record("notConfigured", "", std::move(dismissed));
    }
    void showCheckFailed(const std::string& reason, std::function<void()> dismissed) override {
        record("failed", reason, std::move(dismissed));
    }

private:
    void record(std::string what, std::string detail, std::function<void()> dismissed) {
        shown_.push_back({std::move(what), std::move(detail)});
        // Only the latest dismiss callback is kept, so close() always acts on whatever was shown
        // last.
        close_ = std::move(dismissed);
    }
    std::vector<Shown>& shown_;
    std::function<void()>& close_;
};

std::string feed(const std::string& version, const std::string& page) {
    // Builds a one-item feed whose version and link are the only variable parts; the link comes
    // back as the item's download page.
    return R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
           "<item><title>Ovara</title><sparkle:version>" + version + "</sparkle:version><link>" + page +
           "</link></item></channel></rss>";
}

class AppcastUpdaterThreaded : public ::testing::Test {
protected:
    std::unique_ptr<UpdaterViewModel> makeModel(std::optional<std::string> feedUrl, std::string currentVersion = "0.1.0") {
        net::AppcastUpdater::Settings settings{std::move(feedUrl), std::move(currentVersion)};
        // The factory copies the settings into the lambda and reaches the fixture through this, so
        // the updater it builds writes to the same queue, `shown` and `close` that the test reads.
        auto model = std::make_unique<UpdaterViewModel>([&, settings](bool start, SoftwareUpdaterDelegate* delegate) {
            return std::make_unique<net::AppcastUpdater>(queue, settings, std::make_unique<RecordingPresenter>(shown, close),
                                                    start, delegate);
        });
        // Set on every model built, so cyclesFinished keeps counting across a replaced model.
        model->delegateProxy().onUpdateCycleFinished = [this] { ++cyclesFinished; };
        return model;
    }
    bool waitForShown(std::size_t n) {
        // Pumps the main queue until n presentations exist, giving up after 10 seconds; the result
        // must be checked, since on timeout `shown` is shorter than n.
        return queue.runUntil([&] { return shown.size() >= n; }, 10s);
    }

    RealtimeMainQueue queue;
    LocalHttpServer server;
    std::vector<RecordingPresenter::Shown> shown;
    std::function<void()> close;
    int cyclesFinished = 0;
};

TEST_F(AppcastUpdaterThreaded, UserCheckOffersTheDownloadPageOfANewerRelease) {
    server.serve("/appcast.xml", feed("0.2.0", "https://example.org/ovara/0.2.0"));
    auto model = makeModel(std::nullopt);  // started without a feed: nothing happens on its own
    EXPECT_TRUE(model->updaterController().canCheckForUpdates());
    // Replacing the model destroys the feedless one; with this feed set, the new updater starts a
    // background check straight away.
    model = makeModel(server.url("/appcast.xml"), "0.1.0");
    ASSERT_TRUE(waitForShown(1));  // the background check at start found it
    EXPECT_EQ(shown[0].what, "update");
    close();
    // The one finished cycle is the background check, ended by closing its offer.
    EXPECT_EQ(cyclesFinished, 1);

    model->updaterController().checkForUpdates();
    // A user check stays in progress from the call until its offer is closed.
    EXPECT_FALSE(model->updaterController().canCheckForUpdates());
    model->updaterController().checkForUpdates();  // ignored while one runs
    ASSERT_TRUE(waitForShown(2));
    EXPECT_EQ(shown[1].what, "update");
    EXPECT_EQ(shown[1].detail, "0.2.0 https://example.org/ovara/0.2.0");
    // The cycle lasts until the user closes the offer.
    queue.runFor(0ms);
    EXPECT_EQ(cyclesFinished, 1);
    close();
    EXPECT_EQ(cyclesFinished, 2);
    EXPECT_TRUE(model->updaterController().canCheckForUpdates());
    // Two fetches: the background check and the first user check; the second checkForUpdates made
    // none.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(AppcastUpdaterThreaded, UpToDateIsToldOnlyWhenTheUserAsked) {
    server.serve("/appcast.xml", feed("0.1.0", "https://example.org/ovara"));
    auto model = makeModel(server.url("/appcast.xml"), "0.1.0");
    // A background check that finds nothing newer finishes without presenting anything.
    ASSERT_TRUE(queue.runUntil([&] { return cyclesFinished == 1; }, 10s));
    EXPECT_TRUE(shown.empty());

    model->updaterController().checkForUpdates();
    ASSERT_TRUE(waitForShown(1));
    EXPECT_EQ(shown[0].what, "upToDate");
    close();
    EXPECT_EQ(cyclesFinished, 2);
}

TEST_F(AppcastUpdaterThreaded, WithoutAUsableFeedTheUserIsToldUpdatesComeFromElsewhere) {
    // No feed, or one over plain http across the network (never fetched).
    const std::optional<std::string> feeds[] = {std::nullopt, "http://updates.example.org/appcast.xml"};
    for (const auto& feedUrl : feeds) {
        shown.clear();
        cyclesFinished = 0;
        auto model = makeModel(feedUrl);
        model->updaterController().checkForUpdates();
        // Checked without pumping the queue: the not-configured answer is presented during
        // checkForUpdates itself.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].what, "notConfigured");
        close();
        EXPECT_EQ(cyclesFinished, 1);
    }
    // Neither feed was fetched, so the server saw no request at all.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AppcastUpdaterThreaded, AnUnreadableFeedEndsTheCycleWithAnError) {
    struct Case {
        std::string url;
        std::string body;
    };
    // Each case fails differently: a 404, a refused connection on a port with no listener, a body
    // without items, the feed cut to its first 150 characters, and a redirect whose target is
    // plain http.
    const Case cases[] = {
        {server.url("/missing.xml"), ""},                                                            // 404
        {"http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/appcast.xml", ""},  // nobody there
        {server.url("/garbage.xml"), "<html>502 Bad Gateway</html>"},                                // no releases
        {server.url("/cut.xml"), feed("0.2.0", "https://example.org/ovara").substr(0, 150)},         // broken off
        // A redirect is followed to https only: its target is not held to the address rule.
        {server.url("/moved.xml"), feed("0.2.0", "https://example.org/ovara")},
    };
    server.serve("/garbage.xml", cases[2].body);
    server.serve("/cut.xml", cases[3].body);
    server.serve("/appcast.xml", cases[4].body);
    // /moved.xml answers 302 to /appcast.xml, which serves a valid newer feed, so that case can
    // fail only because the redirect to plain http is not followed.
    server.redirect("/moved.xml", server.url("/appcast.xml"));
    for (const auto& c : cases) {
        shown.clear();
        cyclesFinished = 0;
        auto model = makeModel(c.url);
        // Waits for the background cycle to end, with twice the limit that waitForShown uses.
        ASSERT_TRUE(queue.runUntil([&] { return cyclesFinished == 1; }, 20s)) << c.url;  // silent in the background
        EXPECT_TRUE(shown.empty()) << c.url;

        model->updaterController().checkForUpdates();
        ASSERT_TRUE(waitForShown(1)) << c.url;
        EXPECT_EQ(shown[0].what, "failed") << c.url;
        close();
        // The failure stays on screen until close(), which ends the second cycle.
        EXPECT_EQ(cyclesFinished, 2);
    }
}

TEST_F(AppcastUpdaterThreaded, SettingsAcceptOnlyWebFeeds) {
    InMemoryPreferencesStore preferences;
    // Without the feed key in the preferences there is no feed URL.
    EXPECT_FALSE(net::AppcastUpdater::settings(preferences, "1").feedUrl);
    // A host hidden behind user info is not this machine, whatever the text starts with.
    for (std::string url : {std::string("file:///etc/passwd"), std::string("http://updates.example.org/appcast.xml"),
                            std::string("appcast.xml"), std::string("http://localhost:80@example.com/appcast.xml"),
                            "http://localhost:80@" + server.url("/appcast.xml").substr(7)}) {
        // Each URL is rejected: a file URL, plain http to another host, a relative path and two
        // user-info forms, the second of which carries this test server's own address after the @.
        preferences.setString(net::AppcastUpdater::kFeedUrlKey, url);
        EXPECT_FALSE(net::AppcastUpdater::settings(preferences, "1").feedUrl) << url;
    }
    preferences.setString(net::AppcastUpdater::kFeedUrlKey, server.url("/appcast.xml"));
    // Plain http to the loopback server is accepted and passed through unchanged.
    EXPECT_EQ(net::AppcastUpdater::settings(preferences, "1").feedUrl, server.url("/appcast.xml"));
}

TEST_F(AppcastUpdaterThreaded, GoingAwayMidFetchDoesNotWaitForTheServer) {
    // Held requests get no answer until release(), so the fetch stays in flight.
    server.hold();
    auto model = makeModel(server.url("/appcast.xml"));
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    model.reset();  // the fetch is abandoned; nothing reaches the gone updater
    queue.runFor(0ms);
    // Released only after the model is gone, so reaching this line shows that destruction did not
    // wait for the server's answer.
    server.release();
    EXPECT_EQ(cyclesFinished, 0);
}

}  // namespace
