#pragma once

// Main thread. A desktop of the test's own: a private Xvfb with openbox and a
// Qt application on it through the xcb platform (whatever QT_QPA_PLATFORM
// says), so windows, key grabs and stacking never meet those of tests running
// beside it. Widgets of a test are made after SetUp and go before TearDown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "live_services/PrivateXServer.h"
#include "live_settings/X11Desktop.h"
#include "support/LiveServices.h"

namespace ovara::testing {

class LiveDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        OVARA_REQUIRE_LIVE_SERVICES();
        server_ = std::make_unique<PrivateXServer>();
        ASSERT_TRUE(server_->isRunning());
        windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"}, server_->name());
        ASSERT_TRUE(windowManager_->started());
        arguments_ = {"ovara_live_settings_tests", "-platform", "xcb", "-display", server_->name()};
        for (auto& argument : arguments_) argv_.push_back(argument.data());
        argc_ = static_cast<int>(argv_.size());
        argv_.push_back(nullptr);
        app_ = std::make_unique<QApplication>(argc_, argv_.data());
        ASSERT_TRUE(pollUntil([&] { return windowManagerRunning(displayName()); }, std::chrono::seconds(10)))
            << "openbox did not come up";
    }
    void TearDown() override {
        app_.reset();
        windowManager_.reset();
        server_.reset();
    }

    const std::string& displayName() const { return server_->name(); }

    // Runs Qt's events until done() holds, for at most the timeout.
    static bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        QDeadlineTimer deadline(timeout);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QEventLoop loop;  // a short slice of Qt's own loop: events, timers and posted work run
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    // Types keys on the display as a user would, through XTEST.
    void typeKeys(const std::string& keys) const {
        const std::string command = "DISPLAY=" + displayName() + " xdotool key --clearmodifiers " + keys;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

private:
    std::unique_ptr<PrivateXServer> server_;
    std::unique_ptr<ChildProcess> windowManager_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    int argc_ = 0;
    std::unique_ptr<QApplication> app_;
};

}  // namespace ovara::testing
