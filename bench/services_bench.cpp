// What the session pays for its platform services: an analytics send while
// the endpoint hangs, a hotkey press reaching the toggle, reading a feed.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "app/HotkeyManager.h"
#include "fakes/FakeHotkeyService.h"
#include "linux/net/Appcast.h"
#include "linux/net/CurlAnalytics.h"

using namespace ovara;

namespace {

// A port on 127.0.0.1 that takes connections and never answers them.
class SilentListener {
public:
    // The value-initialised address carries port zero, so the system picks a free port, which
    // getsockname then reads back; with a backlog of 4 the kernel completes incoming connections,
    // but nothing ever accepts or reads them.
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(fd_, 4);
    }
    // Closing the socket ends the listener, so the port lives only as long as this object.
    ~SilentListener() { close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/events"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace

// Each iteration sends one event with three properties to an endpoint that accepts the connection
// and never replies, so the loop times what a send costs the calling thread while the server
// hangs.
static void BM_AnalyticsSendWhileEndpointHangs(benchmark::State& state) {
    SilentListener endpoint;
    net::CurlAnalytics analytics(endpoint.url());
    analytics.initialize({"5A0C3E4B-9D1F-4C2A-8B7E-0F6D5C4B3A21"});
    for (auto _ : state) {
        analytics.send("listening.started", {{"source", "Both"}, {"from", "en"}, {"to", "pt-BR"}});
    }
}
BENCHMARK(BM_AnalyticsSendWhileEndpointHangs);

static void BM_HotkeyPressToToggle(benchmark::State& state) {
    fakes::FakeHotkeyService service;
    PillState pill = PillState::collapsed;
    // The three callbacks read the pill state, set it to listening and set it back to collapsed,
    // all acting on the local pill variable.
    HotkeyManager manager(service, {[&] { return pill; }, [&] { pill = PillState::listening; },
                                    [&] { pill = PillState::collapsed; }});
    manager.registerHotkey(ShortcutKey::t, ModifierFlags::option());
    // Each iteration is one simulated press carrying the option modifier bit, delivered straight
    // through the fake service.
    for (auto _ : state) service.press({17, kOptionKeyBit});
    benchmark::DoNotOptimize(pill);
}
BENCHMARK(BM_HotkeyPressToToggle);

static void BM_ParseAppcastOfFiftyReleases(benchmark::State& state) {
    std::string feed = R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)";
    for (int i = 0; i < 50; ++i) {
        feed += "<item><title>Ovara 0." + std::to_string(i) + "</title><sparkle:version>" + std::to_string(i) +
                "</sparkle:version><link>https://example.org/ovara/" + std::to_string(i) +
                "</link><description><![CDATA[<p>Notes &amp; fixes</p>]]></description></item>";
    }
    feed += "</channel></rss>";
    // Every iteration parses the whole fifty-item feed and then picks the newest item against
    // 0.1.0, so both steps are timed together.
    for (auto _ : state) {
        auto update = net::newestUpdate(net::parseAppcast(feed).items, "0.1.0");
        benchmark::DoNotOptimize(update);
    }
    // Reports throughput in feed bytes per second.
    state.SetBytesProcessed(state.iterations() * static_cast<long>(feed.size()));
}
BENCHMARK(BM_ParseAppcastOfFiftyReleases);

BENCHMARK_MAIN();
