#pragma once

// Main thread. A desktop of this test program's own: a private Xvfb with
// openbox and the program's Qt application on it through the xcb platform
// (whatever QT_QPA_PLATFORM says), so windows and stacking never meet those
// of tests running beside it. Made on first use and kept for the program:
// Qt does not map windows reliably for a second application in one process.
// Not for the ThreadSanitizer run: Qt's own threads are not built for it and
// report races inside Qt; the service threads these tests drive have suites
// of their own there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "live_services/PrivateXServer.h"
#include "live_settings/X11Desktop.h"
#include "support/LiveServices.h"

namespace ovara::testing {

// Runs Qt's events until done() holds, for at most the timeout.
inline bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;  // a short slice of Qt's own loop: events, timers and posted work run
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Returns once the X server has carried out every request Qt has sent, a
// keyboard grab let go among them: Qt sends them when its loop next runs.
inline void finishQtRequests() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
}

// Types keys on a display as a user would, through XTEST, after what the
// program has done so far.
inline void typeKeys(const std::string& displayName, const std::string& keys) {
    finishQtRequests();
    const std::string command = "DISPLAY=" + displayName + " xdotool key --clearmodifiers " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The screen of a test program's desktop: Xvfb's size, and Qt's scale
// factor (QT_SCALE_FACTOR) when it is not 1.
struct DesktopScreen {
    std::string size = "640x480x24";
    std::string scale;
};

class DesktopEnvironment final : public ::testing::Environment {
public:
    explicit DesktopEnvironment(const DesktopScreen& screen) : server(screen.size) {
        if (!server.isRunning()) return;
        if (!screen.scale.empty()) ::setenv("QT_SCALE_FACTOR", screen.scale.c_str(), 1);  // read when Qt starts
        windowManager = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"}, server.name());
        // Qt comes up once openbox runs: windows it maps earlier are not always taken in.
        for (int tries = 0; tries < 500 && !windowManagerRunning(server.name()); ++tries) ::poll(nullptr, 0, 20);
        arguments = {"ovara_live_settings_tests", "-platform", "xcb", "-display", server.name()};
        for (auto& argument : arguments) argv.push_back(argument.data());
        argc = static_cast<int>(argv.size());
        argv.push_back(nullptr);
        app = std::make_unique<QApplication>(argc, argv.data());
        ready = pollUntil([&] { return windowManagerRunning(server.name()); }, std::chrono::seconds(10)) &&
                windowsAreManaged();
    }
    // Before Qt's own statics go away at exit.
    void TearDown() override {
        app.reset();
        windowManager.reset();
    }

    // openbox names itself before it takes every window in: a probe window tells.
    bool windowsAreManaged() {
        QWidget probe;
        probe.setWindowTitle(QStringLiteral("probe"));
        probe.show();
        auto managed = [&] {
            for (const std::string& title : clientStacking(server.name())) {
                if (title == "probe") return true;
            }
            return false;
        };
        // Mapped again until taken in: one mapped too early stays unmanaged.
        for (int tries = 0; tries < 10; ++tries) {
            if (pollUntil(managed, std::chrono::seconds(1))) return true;
            probe.hide();
            probe.show();
        }
        return false;
    }

    PrivateXServer server;
    std::unique_ptr<ChildProcess> windowManager;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    int argc = 0;
    std::unique_ptr<QApplication> app;
    bool ready = false;
};

// Made by the first call, with that call's screen; a program keeps one.
inline DesktopEnvironment& desktop(const DesktopScreen& screen = {}) {
    static DesktopEnvironment* made = [&] {
        auto environment = std::make_unique<DesktopEnvironment>(screen);
        auto* kept = environment.get();
        ::testing::AddGlobalTestEnvironment(environment.release());  // gtest owns it from here
        return kept;
    }();
    return *made;
}

class LiveDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        OVARA_REQUIRE_LIVE_SERVICES();
        ASSERT_TRUE(desktop(screen()).ready) << "Xvfb with openbox did not come up";
    }
    // The screen this program's tests run on.
    virtual DesktopScreen screen() const { return {}; }
    const std::string& displayName() const { return desktop().server.name(); }
};

}  // namespace ovara::testing
