#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "main/SingleInstance.h"
#include "support/ScratchFolder.h"

using namespace ovara;

namespace {

int argc = 1;
char name[] = "ovara_linux_platform_tests";
char* argv[] = {name, nullptr};

// Runs the event loop until `done`, or at most five seconds (a hang guard only).
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QString folderFor(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A socket's path is limited to 107 bytes: the scratch folder's long name would not do.
struct ShortFolder {
    std::string path = [] {
        std::string pattern = "/tmp/ovara-si-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : "");
    }();
    ~ShortFolder() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(SingleInstance, OnePerDisplayAndALockFileLeftByACrashDoesNotBlock) {
    const QString folder = folderFor(ovara::testing::freshScratchFolder("ovara-instance"));
    // What a killed run leaves: the file, with nobody holding it.
    std::ofstream(folder.toStdString() + "/ovara-0.lock") << "";

    SingleInstance first(folder, ":0");
    EXPECT_EQ(first.claim(), SingleInstance::Claim::first);
    SingleInstance second(folder, ":0");
    EXPECT_EQ(second.claim(), SingleInstance::Claim::another);
    SingleInstance otherDisplay(folder, ":1");
    EXPECT_EQ(otherDisplay.claim(), SingleInstance::Claim::first);

    first.release();
    EXPECT_EQ(second.claim(), SingleInstance::Claim::first) << "given up for a relaunch, the lock is free";

    SingleInstance nowhere(folder + "/missing", ":0");
    EXPECT_EQ(nowhere.claim(), SingleInstance::Claim::unchecked) << "no folder: run, unchecked";
}

TEST(SingleInstanceThreaded, ALaterStartsRequestReachesTheRunningOneUntilItLetsGo) {
    QCoreApplication app(argc, argv);
    const ShortFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const QString folder = QString::fromStdString(scratch.path);
    SingleInstance running(folder, ":0");
    ASSERT_EQ(running.claim(), SingleInstance::Claim::first);
    std::vector<std::string> requests;
    running.listen([&](const std::string& request) { requests.push_back(request); });

    // A later start waits for the answer, so it runs beside the event loop.
    const SingleInstance later(folder, ":0");
    auto answered = std::async(std::launch::async, [&] { return later.send("toggle", 3000); });
    ASSERT_TRUE(spinUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(answered.get());
    EXPECT_EQ(requests, std::vector<std::string>{"toggle"});

    running.release();
    EXPECT_FALSE(later.send("toggle", 3000)) << "nobody listens after the lock is given up";
    running.resume();
    answered = std::async(std::launch::async, [&] { return later.send("toggle", 3000); });
    ASSERT_TRUE(spinUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(answered.get());
    EXPECT_EQ(requests.size(), 2u);
}
