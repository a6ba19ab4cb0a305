/*
 * Tests the folder checks that guard Apertium mode files and installs. untrustedReason is run on
 * folders with various modes and owners. ApertiumTranslationServices must ignore modes from
 * folders others can write, and must refuse to fill an install folder that was opened to others
 * after it started. The default install folder must follow XDG_DATA_HOME and HOME. The fixture
 * gives each test a fresh folder under the system temp directory and removes it afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "linux/apertium/ApertiumFolderTrust.h"
#include "linux/apertium/ApertiumPackageInstaller.h"
#include "linux/apertium/ApertiumTranslationServices.h"

namespace ovara::apertium {
namespace {

namespace fs = std::filesystem;

// Fixture whose root folder is private to the running test.
class ApertiumFolderTrust : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs and separate tests apart; any leftover
        // from an earlier run is removed first.
        root = fs::temp_directory_path() / ("ovara-trust-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // The chmod that follows sets 0755 whatever the umask is, so root itself never makes the
        // folders below it writable by others.
        fs::create_directories(root);
        ::chmod(root.c_str(), 0755);
    }
    void TearDown() override { fs::remove_all(root); }

    // Makes root/name with exactly `mode` and, when `owner` is given, hands it to that user;
    // calling it again on an existing folder only resets the mode.
    fs::path folder(const std::string& name, mode_t mode, std::optional<uid_t> owner = {}) {
        fs::path path = root / name;
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
        if (owner) {
            // A group id of -1 leaves the group unchanged; chown to another user fails without
            // root, which fails the test.
            EXPECT_EQ(::chown(path.c_str(), *owner, static_cast<gid_t>(-1)), 0);
        }
        return path;
    }

    fs::path root;
};

TEST_F(ApertiumFolderTrust, OnlyFoldersNoOtherUserCanChangeAreTrusted) {
    // chown to another uid works only as root.
    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    struct Case {
        fs::path path;
        bool trusted;
    };
    // Paths not yet made are judged by the folders above them: under a sticky folder a new one
    // would be ours, under an open one it would not.
    const std::vector<Case> cases = {
        {folder("own", 0755), true},
        {folder("own", 0755) / "not-yet/made", true},
        {folder("everyone", 0777), false},
        {folder("everyone", 0777) / "not-yet", false},
        {folder("sticky", 01777), false},
        {folder("sticky", 01777) / "not-yet", true},  // made by us, ours
        {folder("sticky-above", 01777) / "own", true},  // as our own folder inside /tmp
        {folder("open-above", 0777) / "own", false},
        {folder("other-user", 0755, 65534), false},
        {folder("other-user-above", 0755, 65534) / "own", false},
    };
    // The inner "own" folders are made here because the list above only created their parents.
    folder("sticky-above/own", 0755);
    folder("open-above/own", 0755);
    folder("other-user-above/own", 0755);
    ::chown((root / "other-user-above").c_str(), 65534, static_cast<gid_t>(-1));
    for (const auto& c : cases) {
        auto reason = untrustedReason(c.path.string());
        // On a mismatch the reason is printed, or "trusted" when none was given.
        EXPECT_EQ(!reason.has_value(), c.trusted) << c.path << ": " << reason.value_or("trusted");
    }
    // A link is judged where it leads.
    fs::create_directory_symlink(root / "everyone", root / "link");
    // The link itself lives in a private folder, yet it leads to the open one and is refused.
    EXPECT_TRUE(untrustedReason((root / "link").string()));
}

TEST_F(ApertiumFolderTrust, ModesFromAFolderOthersCanWriteAreNeverLoaded) {
    fs::path planted = folder("planted", 0777);
    fs::path system = folder("system", 0755);
    // eng-spa exists in both folders, with the open one listed first, so the route found shows
    // whether that folder was skipped.
    for (const fs::path& modes : {planted, system}) std::ofstream(modes / "eng-spa.mode") << "cat\n";
    std::ofstream(planted / "fr-es.mode") << "cat\n";
    // Sits in a safe folder, but the file itself is made writable by all, so es>en must have no
    // route.
    std::ofstream(system / "spa-eng.mode") << "cat\n";
    ::chmod((system / "spa-eng.mode").c_str(), 0666);  // a writable file in a safe folder

    ApertiumOptions options;
    options.modeDirectories = {planted.string(), system.string()};
    // The install folder sits in a folder anyone can write, so no install target is accepted.
    options.installDirectory = (folder("shared", 0777) / "ovara").string();
    ApertiumTranslationServices services(options);
    auto route = services.installedRoute("en", "es");
    ASSERT_TRUE(route);
    // The system copy is chosen although the planted folder comes first in modeDirectories.
    EXPECT_EQ(route->at(0).path, (system / "eng-spa.mode").string());
    EXPECT_FALSE(services.installedRoute("fr", "es"));
    EXPECT_FALSE(services.installedRoute("es", "en"));
    // Nowhere safe to install into: nothing can be downloaded either.
    EXPECT_EQ(services.status("en", "fr"), LanguageAvailabilityStatus::unsupported);
    EXPECT_FALSE(fs::exists(root / "shared/ovara"));
}

// The install folder is judged again when it is filled: one another user
// made (or opened) after Ovara started is left alone.
TEST_F(ApertiumFolderTrust, InstallFolderOpenedToOthersLaterIsNotFilled) {
    fs::path system = folder("system", 0755);
    std::ofstream(system / "eng-spa.mode") << "cat\n";
    ApertiumOptions options;
    options.modeDirectories = {system.string()};
    // The folder does not exist yet when the services are built and the status is checked.
    options.installDirectory = (root / "later").string();
    bool downloaded = false;
    // Records whether a download was attempted; the assignment also returns true.
    options.download = [&](const std::string&, const std::string&) { return downloaded = true; };
    ApertiumTranslationServices services(options);
    ASSERT_EQ(services.status("en", "fr"), LanguageAvailabilityStatus::supported);
    // Made open to all only after the supported status was given.
    folder("later", 0777);
    // Waiting on the future works whether the callback runs during the call or later.
    std::promise<std::optional<Error>> done;
    services.prepareTranslation({"en", "fr", std::nullopt}, [&](std::optional<Error> e) { done.set_value(e); });
    auto error = done.get_future().get();
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription.find("every user"), std::string::npos) << error->localizedDescription;
    EXPECT_FALSE(downloaded);
}

// XDG_DATA_HOME is used only when absolute, otherwise HOME/.local/share is used; an unset, empty
// or relative HOME gives the empty string.
TEST(ApertiumInstallFolder, WithoutAHomeNothingIsInstalledAnywhere) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"/data", "/home/u", "/data/ovara/apertium"},
        {nullptr, "/home/u", "/home/u/.local/share/ovara/apertium"},
        {"relative", "/home/u", "/home/u/.local/share/ovara/apertium"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {nullptr, "relative", ""},
    };
    // Saved so the variables can be restored after the cases run.
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string data = savedData ? savedData : "";
    // Copied because a later setenv may overwrite the storage getenv pointed to.
    const std::string home = savedHome ? savedHome : "";
    // A null value unsets the variable, so the "unset" and "empty" cases really differ.
    auto set = [](const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    };
    for (const auto& c : cases) {
        set("XDG_DATA_HOME", c.xdgDataHome);
        set("HOME", c.home);
        EXPECT_EQ(ApertiumPackageInstaller::defaultDirectory(), c.folder)
            << (c.xdgDataHome ? c.xdgDataHome : "unset") << ", " << (c.home ? c.home : "unset");
    }
    set("XDG_DATA_HOME", savedData ? data.c_str() : nullptr);
    set("HOME", savedHome ? home.c_str() : nullptr);
}

}  // namespace
}  // namespace ovara::apertium
