#pragma once

// Main thread. The caption overlay on a real X screen: the program's private
// desktop with a Qt application on the xcb platform (whatever
// QT_QPA_PLATFORM says for the other tests), an AppState on the virtual
// clock with scripted services, and waits that pump both the X events and
// the virtual queue, bounded in real time.

#include "app/AppStateFixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "linux/x11/X11DesktopMonitor.h"
#include "linux/x11/X11DesktopWindows.h"
#include "live_overlay/DesktopNews.h"
#include "live_overlay/PrivateDesktop.h"
#include "support/LiveServices.h"
#include "ui/overlay/CaptionOverlay.h"
#include "ui/overlay/NotchPanelWindow.h"
#include "ui/overlay/PillView.h"

namespace ovara::testing {

// Ends the application before the desktop, after the last test.
class LiveDesktopEnvironment final : public ::testing::Environment {
public:
    void TearDown() override {
        app.reset();
        desktop.reset();
    }
    std::unique_ptr<PrivateDesktop> desktop;
    std::unique_ptr<QApplication> app;
};

inline LiveDesktopEnvironment& liveEnvironment() {
    static LiveDesktopEnvironment* environment = [] {
        auto owned = std::make_unique<LiveDesktopEnvironment>();
        owned->desktop = std::make_unique<PrivateDesktop>();
        return static_cast<LiveDesktopEnvironment*>(::testing::AddGlobalTestEnvironment(owned.release()));
    }();
    return *environment;
}

// The program's desktop, started on first use; null when it cannot start.
inline PrivateDesktop* liveDesktop() {
    LiveDesktopEnvironment& environment = liveEnvironment();
    return environment.desktop->ready() ? environment.desktop.get() : nullptr;
}

// The program's Qt application on that desktop, made on first use.
inline void startLiveApplication(const PrivateDesktop& desktop) {
    LiveDesktopEnvironment& environment = liveEnvironment();
    if (environment.app) return;
    // Qt reads both when the application starts; the desktop monitor reads $DISPLAY.
    ::setenv("DISPLAY", desktop.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Nor a session bus: Qt would go looking for one, and libdbus's
    // reader buffers are still held when the program ends (a leak report).
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    static int argc = 1;
    static char name[] = "ovara_live_overlay_tests";
    static char* argv[] = {name, nullptr};
    environment.app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
}

class LiveOverlayFixture : public AppStateFixture {
protected:
    static constexpr QPoint kPillCentre{PrivateDesktop::kWidth / 2, 16};

    void SetUp() override {
        desktop = liveDesktop();
        if (desktop && usesQt()) startLiveApplication(*desktop);
        if (desktop) return;
        if (liveServicesAvailable()) FAIL() << "Xvfb and openbox did not start";
        GTEST_SKIP() << "needs Xvfb and openbox (scripts/bootstrap --with-tests)";
    }

    void TearDown() override {
        fullScreen.reset();
        // A test that went to another workspace leaves the next one on the first.
        if (desktop && desktop->currentDesktop() != 0) {
            desktop->xdotool({"set_desktop", "0"});
            waitFor([&] { return desktop->currentDesktop() == 0; });
        }
        overlay.reset();
        news.reset();
        desktopMonitor.reset();
        if (compositor) {
            compositor.reset();

            waitFor([&] { return !desktop->compositorRunning(); });
        }
    }

    // An xterm filling the screen and holding the focus, as a full-screen
    // video or game would; none when it did not come up so.
    std::optional<XWindowId> startFocusedFullScreenTerminal() {
        fullScreen = desktop->startFullScreenTerminal();
        std::optional<XWindowId> xterm;
        const bool up = waitFor([&] {
            xterm = desktop->findClient("XTerm");
            return xterm && desktop->isViewable(*xterm) && desktop->hasNetState(*xterm, "_NET_WM_STATE_FULLSCREEN") &&
                   desktop->activeWindow() == *xterm;
        });
        return up ? xterm : std::nullopt;
    }

    // xcompmgr on, or none at all.
    void compositing(bool on) {
        if (on) {
            compositor = desktop->startCompositor();
            ASSERT_TRUE(waitFor([&] { return desktop->compositorRunning(); })) << "xcompmgr did not start";
        } else {
            ASSERT_FALSE(desktop->compositorRunning());
        }
    }

    // The overlay as the program makes it, told of the desktop through `news`.
    ui::CaptionOverlay& showOverlay() {
        desktopMonitor = std::make_unique<x11::X11DesktopMonitor>(queue);
        news = std::make_unique<DesktopNews>(*desktopMonitor);
        overlay = std::make_unique<ui::CaptionOverlay>(app(), queue, services,
                                                       ui::OverlayDesktopServices{*news, *news, desktopWindows},
                                                       [this] { ++quits; }, [this] { ++settingsOpened; });
        overlay->show();
        EXPECT_TRUE(waitFor([&] { return desktop->isViewable(panel()); })) << "the panel never came on screen";
        settleAnimations();
        return *overlay;
    }
    XWindowId panel() const { return overlay->window().winId(); }
    ui::PillView& pill() const { return overlay->window().pill(); }

    // Tests of X alone leave Qt out, and with it threads that ThreadSanitizer cannot follow.
    virtual bool usesQt() const { return true; }

    // X events, Qt events and the main queue's due blocks, for a moment.
    void pump() {
        if (qApp) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            desktop->waitForEvents(std::chrono::milliseconds(10));
        }
        queue.runUntilIdle();
        for (auto& probe : probes) probe->pump();
    }
    // Pumps until `done` holds; false when it never did within `limit`.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pump();
        }
        return true;
    }
    // Lets every animation on the virtual clock come to rest, then draws.
    void settleAnimations() {
        queue.advance(seconds(1));
        pump();
    }

    // A terminal, active and focused.
    XWindowId focusedTerminal() {
        terminal = desktop->startTerminal({40, 500});
        std::optional<XWindowId> window;
        EXPECT_TRUE(waitFor([&] { return (window = desktop->findClient("XTerm")).has_value(); })) << "no xterm";
        if (!window) return 0;
        desktop->activate(*window);
        EXPECT_TRUE(waitFor([&] { return desktop->activeWindow() == *window && desktop->focusedClient() == *window; }))
            << "the xterm did not take the focus";
        return *window;
    }

    // Another client's window, managed and on screen.
    ProbeWindow& probeWindow(QRect frame, std::optional<pid_t> pid = std::nullopt,
                             const std::string& windowClass = "OvaraProbe") {
        ProbeWindow& probe = *probes.emplace_back(std::make_unique<ProbeWindow>(*desktop, frame, pid, windowClass));
        EXPECT_TRUE(waitFor([&] { return desktop->isManaged(probe.id()) && desktop->isViewable(probe.id()); }))
            << "the probe window never came on screen";
        return probe;
    }

    // Off every window the tests make, and off the pill.
    static constexpr QPoint kBareDesktop{PrivateDesktop::kWidth - 4, PrivateDesktop::kHeight - 4};
    // The overlay has heard all the desktop monitor read before now: a press
    // on the bare desktop reaches the monitor after it, on its connection.
    // For what the window manager does, wait for its outcome first (the
    // window that is active): then the monitor has it to read.
    bool overlayCaughtUp() {
        const std::size_t before = news->presses.size();
        return desktop->click(kBareDesktop, 1) && waitFor([&] { return news->presses.size() > before; });
    }

    // Everything below the pill lies under the panel.
    static constexpr QRect kUnderPanel{PrivateDesktop::kWidth / 2 - 350, 0, 700, 260};
    // A window under the panel, already active, so that a click on it changes nothing else.
    ProbeWindow& activeWindowUnderThePanel() {
        ProbeWindow& below = probeWindow(kUnderPanel);
        desktop->activate(below.id());
        EXPECT_TRUE(waitFor([&] { return desktop->activeWindow() == below.id(); }));
        return below;
    }

    // Keeps the screen under $OVARA_SHOTS_DIR when set, to look at by eye.
    void keepShot(const char* name) const {
        if (const char* dir = std::getenv("OVARA_SHOTS_DIR")) {
            desktop->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromUtf8(name) +
                                 QStringLiteral(".png"));
        }
    }

    PrivateDesktop* desktop = nullptr;
    std::unique_ptr<ChildProcess> compositor;
    std::unique_ptr<ChildProcess> fullScreen;
    std::unique_ptr<ChildProcess> terminal;
    std::vector<std::unique_ptr<ProbeWindow>> probes;
    x11::X11DesktopWindows desktopWindows;
    std::unique_ptr<x11::X11DesktopMonitor> desktopMonitor;
    std::unique_ptr<DesktopNews> news;
    std::unique_ptr<ui::CaptionOverlay> overlay;
    int quits = 0;
    int settingsOpened = 0;
};

}  // namespace ovara::testing
