/*
 * Runs CurlAnalytics against a LocalHttpServer on the loopback address and checks, from the
 * requests the server records, what gets posted and when. Each event is posted as a JSON body
 * carrying the app id given to initialize, the event name and its parameters. Sends return without
 * waiting for the post, and posts that cannot be delivered or queued are counted by droppedCount.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "live_services/LocalHttpServer.h"
#include "linux/net/CurlAnalytics.h"
#include "support/WaitUntil.h"

using namespace ovara;
using namespace std::chrono_literals;
using net::CurlAnalytics;
using ovara::testing::LocalHttpServer;
using ovara::testing::waitUntil;

namespace {

constexpr const char* kAppId = "5A0C3E4B-9D1F-4C2A-8B7E-0F6D5C4B3A21";

TEST(CurlAnalyticsThreaded, PostsEachEventOnceAsJson) {
    LocalHttpServer server;
    net::CurlAnalytics analytics(server.url("/v1/events"));
    analytics.initialize({kAppId});

    analytics.send("listening.started", {{"source", "System"}, {"from", "en"}, {"to", "es"}});
    analytics.send("probe", {});  // posts keep their order: once it is in, the first is complete
    ASSERT_TRUE(server.waitForRequests(2, 10s));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/events");
    EXPECT_EQ(requests[0].contentType, "application/json");
    // The parameters come out ordered by key (from, source, to), not in the order source, from, to
    // in which they were given.
    EXPECT_EQ(requests[0].body,
              std::string(R"({"app":")") + kAppId +
                  R"(","event":"listening.started","parameters":{"from":"en","source":"System","to":"es"}})");
    EXPECT_NE(requests[1].body.find(R"("event":"probe")"), std::string::npos);
    EXPECT_EQ(analytics.droppedCount(), 0u);
}

TEST(CurlAnalyticsThreaded, NothingIsSentUntilConfigured) {
    LocalHttpServer server;
    {
        net::CurlAnalytics noEndpoint(std::nullopt);
        noEndpoint.initialize({kAppId});
        noEndpoint.send("listening.started", {});
    }
    {
        // Plain http that only looks local: the host is the one after the user info.
        net::CurlAnalytics disguised("http://localhost:80@" + server.url("/e").substr(7));
        // The text after the @ is this very server's address, so the single request asserted below
        // shows this post was refused, not lost.
        disguised.initialize({kAppId});
        disguised.send("listening.started", {});
    }
    net::CurlAnalytics analytics(server.url("/e"));
    // Sent before initialize, so it is not posted.
    analytics.send("before.initialize", {});
    analytics.initialize({kAppId});
    analytics.send("probe", {});

    ASSERT_TRUE(server.waitForRequests(1, 10s));
    const auto requests = server.requests();
    // Exactly one request: only the probe from the configured, initialized instance arrived.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find(R"("event":"probe")"), std::string::npos);
}

TEST(CurlAnalyticsThreaded, AnEndpointThatNeverAnswersNeverHoldsTheCaller) {
    LocalHttpServer server;
    server.hold();
    // The second argument bounds the backlog: with one post hanging and at most 8 waiting, at
    // least 192 of the 200 sends below must be dropped.
    auto analytics = std::make_unique<net::CurlAnalytics>(server.url("/e"), 8);
    analytics->initialize({kAppId});

    ASSERT_TRUE(waitUntil(
        [&] {
            // Sends repeat until the server has seen a request, since there is no telling when the
            // first post reaches it.
            analytics->send("listening.started", {{"source", "Both"}, {"from", "en"}, {"to", "pt-BR"}});
            return !server.requests().empty();
        },
        10s));
    // The first post hangs unanswered; every further send still returned, and the
    // backlog stayed bounded instead of growing with the sends.
    for (int i = 0; i < 200; ++i) analytics->send("listening.started", {});
    // Only the hanging post has reached the server; the rest either wait behind it or were
    // dropped.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_GE(analytics->droppedCount(), 200u - 8u);

    analytics.reset();  // abandons the hanging post instead of waiting it out
    // Released only after destruction, so finishing the test shows the destructor did not wait for
    // an answer.
    server.release();
}

TEST(CurlAnalyticsThreaded, FailedPostsAreDropped) {
    // A port with no listener makes every post fail to connect.
    net::CurlAnalytics analytics("http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/e");
    analytics.initialize({kAppId});
    for (int i = 0; i < 3; ++i) analytics.send("listening.started", {});
    // Each failed post counts as one drop.
    EXPECT_TRUE(waitUntil([&] { return analytics.droppedCount() == 3; }, 20s));
}

}  // namespace
