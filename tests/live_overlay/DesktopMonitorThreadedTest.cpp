// Main thread; the monitor reads the display on a thread of its own.
#include "live_overlay/LiveOverlayFixture.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "linux/x11/X11DesktopMonitor.h"

namespace ovara::testing {
namespace {

class X11DesktopMonitorThreaded : public LiveOverlayFixture {
protected:
    bool usesQt() const override { return false; }
    void SetUp() override {
        LiveOverlayFixture::SetUp();
        if (IsSkipped()) return;
        watch();
    }
    // A monitor of its own, from now on. It reads which application is in
    // front as its thread starts: once a press comes through, it has.
    void watch() {
        monitor = std::make_unique<x11::X11DesktopMonitor>(queue, desktop->display());
        ASSERT_TRUE(monitor->isConnected());
        monitor->setActivationHandler([this](const ActivatedApplication& a) { activated.push_back(a); });
        monitor->setLeftPressHandler([this](const DesktopPress& press) { presses.push_back(press); });
        ASSERT_TRUE(caughtUp());
        presses.clear();
    }
    // Everything the monitor read before now has been reported: a press on
    // the bare desktop comes after it on the monitor's connection. Wait for
    // the window manager's own doing (the window that is active) first.
    bool caughtUp() {
        const std::size_t before = presses.size();
        return desktop->click(kBareDesktop, 1) && waitFor([&] { return presses.size() > before; });
    }
    void TearDown() override {
        monitor.reset();
        LiveOverlayFixture::TearDown();
    }
    // Another client's window, brought forward: openbox focuses a window as
    // it is mapped only when the user did nothing elsewhere for a second.
    ProbeWindow& probeInFront(QRect frame, std::optional<pid_t> pid = std::nullopt,
                              const std::string& windowClass = "OvaraProbe") {
        ProbeWindow& probe = probeWindow(frame, pid, windowClass);
        EXPECT_TRUE(desktop->activate(probe.id()));
        EXPECT_TRUE(waitFor([&] { return desktop->activeWindow() == probe.id(); }));
        EXPECT_TRUE(caughtUp());
        return probe;
    }
    bool sawActivation(const std::string& identifier, bool ours) const {
        for (const ActivatedApplication& a : activated)
            if (a.identifier == identifier && a.isThisApplication == ours) return true;
        return false;
    }

    std::string names() const {
        std::string out;
        for (const ActivatedApplication& a : activated) out += a.identifier + (a.isThisApplication ? "(ours) " : " ");
        return out;
    }

    std::unique_ptr<x11::X11DesktopMonitor> monitor;
    std::vector<ActivatedApplication> activated;
    std::vector<DesktopPress> presses;
};

TEST_F(X11DesktopMonitorThreaded, EachWindowComingForwardIsNamedByItsClassOnce) {
    ProbeWindow& other = probeInFront({500, 400, 100, 100});
    const XWindowId xterm = focusedTerminal();
    ASSERT_TRUE(waitFor([&] { return names() == "OvaraProbe XTerm "; })) << names();
    // Openbox rewrites the active window now and then with the same value.
    std::string expected = names();
    for (int round = 0; round < 3; ++round) {
        for (const auto& [window, name] : {std::pair{other.id(), "OvaraProbe "}, std::pair{xterm, "XTerm "}}) {
            ASSERT_TRUE(desktop->activate(window));
            expected += name;
            EXPECT_TRUE(waitFor([&] { return names().size() >= expected.size(); })) << names();
        }
    }
    EXPECT_TRUE(desktop->activate(other.id()));  // a last change, so that any repeat before it has arrived
    expected += "OvaraProbe ";
    waitFor([&] { return names().size() >= expected.size(); });
    EXPECT_EQ(names(), expected);
    EXPECT_FALSE(activated.front().isThisApplication);
}

TEST_F(X11DesktopMonitorThreaded, WindowsOfThisProcessCountAsThisApplication) {
    // Named by our process as Qt names each of our windows (the panel test
    // checks that Qt does); no Qt window here, whose threads ThreadSanitizer cannot follow.
    ProbeWindow& ours = probeInFront({600, 300, 200, 100}, getpid());
    focusedTerminal();
    ASSERT_TRUE(desktop->activate(ours.id()));
    EXPECT_TRUE(waitFor([&] { return names() == "OvaraProbe(ours) XTerm OvaraProbe(ours) "; })) << names();
}

TEST_F(X11DesktopMonitorThreaded, GoingFromAnApplicationToOurWindowsAndBackIsNoSwitch) {
    ProbeWindow& other = probeWindow({40, 300, 100, 100}, std::nullopt, "Other");
    const XWindowId xterm = focusedTerminal();
    // Watching starts with the terminal in front.
    watch();
    activated.clear();
    ProbeWindow& ours = probeInFront({600, 300, 200, 100}, getpid());
    std::string expected = "OvaraProbe(ours) ";
    ASSERT_TRUE(waitFor([&] { return names() == expected; })) << names();
    for (const auto& [window, news] : {std::pair{xterm, ""}, std::pair{ours.id(), "OvaraProbe(ours) "},
                                       std::pair{other.id(), "Other "}, std::pair{ours.id(), "OvaraProbe(ours) "},
                                       std::pair{xterm, "XTerm "}}) {
        ASSERT_TRUE(desktop->activate(window));
        ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == window; }));
        ASSERT_TRUE(caughtUp());
        expected += news;
        EXPECT_EQ(names(), expected);
    }
}

TEST_F(X11DesktopMonitorThreaded, WindowsOfOneApplicationComeForwardAsOne) {
    // One process names its windows differently; windows naming no process
    // are one application per class.
    ProbeWindow& first = probeInFront({40, 300, 100, 100}, getppid(), "First");
    ProbeWindow& second = probeInFront({160, 300, 100, 100}, getppid(), "Second");
    ProbeWindow& third = probeInFront({280, 300, 100, 100}, std::nullopt, "Third");
    ProbeWindow& thirdToo = probeInFront({400, 300, 100, 100}, std::nullopt, "Third");
    // Neither the parent nor this process, whatever pids they have.
    const pid_t otherPid = getppid() + 1 == getpid() ? getppid() + 2 : getppid() + 1;
    ProbeWindow& otherProcess = probeInFront({520, 300, 100, 100}, otherPid, "First");
    // Each came forward as it was made.
    std::string expected = "First Third First ";
    ASSERT_TRUE(waitFor([&] { return names() == expected; })) << names();
    for (const auto& [window, news] :
         {std::pair{first.id(), "First "}, std::pair{second.id(), ""}, std::pair{first.id(), ""},
          std::pair{third.id(), "Third "}, std::pair{thirdToo.id(), ""}, std::pair{otherProcess.id(), "First "},
          std::pair{first.id(), "First "}}) {
        ASSERT_TRUE(desktop->activate(window));
        ASSERT_TRUE(waitFor([&] { return desktop->activeWindow() == window; }));
        ASSERT_TRUE(caughtUp());
        expected += news;
        EXPECT_EQ(names(), expected);
    }
}

TEST_F(X11DesktopMonitorThreaded, LeftPressesAnywhereComeWithThePointerPositionAndTheServerTime) {
    ASSERT_TRUE(desktop->click({123, 456}, 3));  // not a left press
    ASSERT_TRUE(desktop->click({321, 234}, 1));
    ASSERT_TRUE(waitFor([&] { return presses.size() == 1; }));
    EXPECT_EQ(presses[0].at.x, 321);
    EXPECT_EQ(presses[0].at.y, 234);
    ProbeWindow& other = probeWindow({500, 400, 100, 100});
    ASSERT_TRUE(desktop->click({550, 450}, 1));
    EXPECT_TRUE(waitFor([&] { return presses.size() == 2 && !other.presses(1).empty(); }))
        << "seen on another window too";
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[1].at.x, 550);
    ASSERT_EQ(other.pressTimes(1).size(), 1u);
    EXPECT_EQ(presses[1].serverTime, other.pressTimes(1).front()) << "the window's press, by its time";
}

TEST_F(X11DesktopMonitorThreaded, TheApplicationAPressBringsForwardNamesThatPress) {
    // The window manager focuses the window a press lands on (click to focus).
    ProbeWindow& other = probeWindow({500, 300, 200, 100}, std::nullopt, "Other");
    const XWindowId xterm = focusedTerminal();
    const QPoint onOther = desktop->geometry(other.id()).center(), onTerminal = desktop->geometry(xterm).center();
    ASSERT_TRUE(waitFor([&] { return !activated.empty() && activated.back().identifier == "XTerm"; })) << names();
    ASSERT_TRUE(caughtUp());
    activated.clear();
    struct Step {
        const char* what;
        std::optional<QPoint> press;
        std::optional<XWindowId> activate;  // by the keyboard, say: no press
        const char* comesForward;
        bool tied;
    };
    const Step steps[] = {
        {"a press on the window of another application", onOther, std::nullopt, "Other", true},
        {"a press on the bare desktop, then another application", kBareDesktop, xterm, "XTerm", false},
        {"a press on the window in front, then another application", onTerminal, other.id(), "Other", false},
        {"a press on the window of the application before", onTerminal, std::nullopt, "XTerm", true},
        {"that press's application again, without a press", std::nullopt, other.id(), "Other", false},
        {"and back, the press long spent", std::nullopt, xterm, "XTerm", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::size_t before = activated.size(), pressesBefore = presses.size();
        if (step.press) {
            ASSERT_TRUE(desktop->click(*step.press, 1));
            ASSERT_TRUE(waitFor([&] { return presses.size() > pressesBefore; }));
        }
        if (step.activate) {
            ASSERT_TRUE(desktop->activate(*step.activate));
        }
        // No press of our own in between here: it would stand for the last press.
        ASSERT_TRUE(waitFor([&] { return activated.size() > before; })) << "nothing came forward";
        const ActivatedApplication& application = activated[before];
        EXPECT_EQ(application.identifier, step.comesForward);
        if (step.tied) {
            EXPECT_EQ(application.broughtForwardByPress, presses[pressesBefore].serverTime);
        } else {
            EXPECT_EQ(application.broughtForwardByPress, std::nullopt);
        }
    }
    ASSERT_TRUE(caughtUp());
    EXPECT_EQ(activated.size(), std::size(steps)) << names();
    EXPECT_EQ(other.presses(1).size(), 1u) << "the press reached the window";
}

}  // namespace
}  // namespace ovara::testing
