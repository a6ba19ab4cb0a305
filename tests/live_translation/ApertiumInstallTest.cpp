/*
 * Tests installing a missing language pair for the user. Each test points
 * ApertiumTranslationServices at a scratch folder of system modes and an install folder, replaces
 * the download callback, and waits on prepareTranslation through a promise. The fake package is a
 * .deb built with dpkg-deb, and its mode names absolute /usr/share paths. That lets the tests
 * check several things: the installed mode is rewritten to point into the user's packages folder,
 * and folder names holding quotes and shell characters survive. A failed download leaves the pair
 * only supported, and an installed pair never downloads. The last test fetches a real pair and
 * needs live services.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "linux/apertium/ApertiumModes.h"
#include "linux/apertium/ApertiumProcess.h"
#include "linux/apertium/ApertiumTranslationServices.h"
#include "support/LiveServices.h"

namespace ovara::apertium {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into a string through the stream buffer; when the file cannot be opened,
// nothing is inserted and the result is an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scratch folder per test.
class ApertiumInstall : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name give each run and each test its own folder. remove_all
        // clears anything an earlier crashed run left there.
        root = fs::temp_directory_path() / ("ovara-install-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // Only system/ is made here; root/user is left for the code under test to create.
        fs::create_directories(root / "system");
    }
    void TearDown() override { fs::remove_all(root); }

    // Turns the callback API into a blocking call: the completion callback, which may run on
    // another thread, sets the promise, and get() waits for it. Capturing done by reference holds
    // only because this function does not return before the callback has fired.
    std::optional<Error> prepare(ApertiumTranslationServices& services, const char* source, const char* target) {
        std::promise<std::optional<Error>> done;
        services.prepareTranslation({source, target, std::nullopt},
                                    [&](std::optional<Error> error) { done.set_value(std::move(error)); });
        return done.get_future().get();
    }

    // The per-test scratch folder, removed whole in TearDown.
    fs::path root;
};

// A package like Debian's: a mode whose data paths are absolute system paths.
fs::path buildFakePackage(const fs::path& root) {
    // Lays out a tree with a control file, one es-fr mode whose two lt-proc stages name absolute
    // data paths, and only the automorf data file. dpkg-deb then packs it as
    // root/apertium-fr-es_1.0_all.deb.
    fs::path tree = root / "tree";
    fs::create_directories(tree / "DEBIAN");
    fs::create_directories(tree / "usr/share/apertium/modes");
    fs::create_directories(tree / "usr/share/apertium/apertium-fr-es");
    std::ofstream(tree / "DEBIAN/control") << "Package: apertium-fr-es\nVersion: 1.0\nArchitecture: all\n"
                                              "Maintainer: Ovara <ovara@example.org>\nDescription: test pair\n";
    std::ofstream(tree / "usr/share/apertium/modes/es-fr.mode")
        << "lt-proc '/usr/share/apertium/apertium-fr-es/es-fr.automorf.bin' | lt-proc $1 "
           "'/usr/share/apertium/apertium-fr-es/es-fr.autogen.bin'\n";
    std::ofstream(tree / "usr/share/apertium/apertium-fr-es/es-fr.automorf.bin") << "data";
    fs::path deb = root / "apertium-fr-es_1.0_all.deb";
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(runForOutput({"dpkg-deb", "--root-owner-group", "-b", tree.string(), deb.string()}, std::chrono::seconds(60)));
    return deb;
}

TEST_F(ApertiumInstall, MissingPairIsInstalledForTheUserWithItsPathsRewritten) {
    // The system has only an eng-spa mode, so en to fr can only be reached by pivoting through
    // Spanish with the es-fr mode from apertium-fr-es.
    std::ofstream(root / "system/eng-spa.mode") << "cat\n";
    fs::path deb = buildFakePackage(root);
    std::vector<std::string> asked;
    ApertiumOptions options;
    options.modeDirectories = {(root / "system").string()};
    options.installDirectory = (root / "user").string();
    // Records each requested package and drops the prebuilt .deb into the folder the installer
    // passes in, instead of fetching anything.
    options.download = [&](const std::string& package, const std::string& folder) {
        asked.push_back(package);
        fs::copy_file(deb, fs::path(folder) / deb.filename());
        return true;
    };
    ApertiumTranslationServices services(options);
    // Before the install, the pivot route counts as supported but not installed.
    ASSERT_EQ(services.status("en", "fr"), LanguageAvailabilityStatus::supported);

    // nullopt means success; exactly one package is asked for, the one that provides es-fr.
    EXPECT_EQ(prepare(services, "en", "fr"), std::nullopt);
    EXPECT_EQ(asked, (std::vector<std::string>{"apertium-fr-es"}));
    EXPECT_EQ(services.status("en", "fr"), LanguageAvailabilityStatus::installed);
    // The installed mode lives under user/modes. Its quoted data path must now point into
    // user/packages/apertium-fr-es followed by the package's own usr/share path, and no quoted
    // '/usr/share/apertium/ path may remain.
    std::string mode = readAll(root / "user/modes/es-fr.mode");
    const std::string data = (root / "user/packages/apertium-fr-es/usr/share/apertium/apertium-fr-es").string();
    EXPECT_NE(mode.find("'" + data + "/es-fr.automorf.bin'"), std::string::npos) << mode;
    EXPECT_EQ(mode.find("'/usr/share/apertium/"), std::string::npos) << mode;
    EXPECT_TRUE(fs::exists(data + "/es-fr.automorf.bin"));
    // Nothing is left of the download.
    for (const auto& entry : fs::directory_iterator(root / "user")) {
        // rfind(x, 0) can only match at position 0, so this checks that no entry's name starts
        // with .download.
        EXPECT_EQ(entry.path().filename().string().rfind(".download", 0), std::string::npos);
    }
}

TEST_F(ApertiumInstall, InstalledModesRunFromAnyFolderName) {
    std::ofstream(root / "system/eng-spa.mode") << "cat\n";
    fs::path deb = buildFakePackage(root);
    // A single quote, a literal $HOME, and a mix of quotes, a backslash and a backtick. Each would
    // change meaning if the path were pasted unescaped into the mode's shell text.
    for (const std::string name : {"o'brien", "$HOME", "it's $HOME \"x\" \\ `y`"}) {
        ApertiumOptions options;
        options.modeDirectories = {(root / "system").string()};
        options.installDirectory = (root / name / "ovara").string();
        options.download = [&](const std::string&, const std::string& folder) {
            fs::copy_file(deb, fs::path(folder) / deb.filename());
            return true;
        };
        ApertiumTranslationServices services(options);
        ASSERT_EQ(prepare(services, "en", "fr"), std::nullopt) << name;
        // route->at(1) is the second mode of the pivot route, the installed es-fr mode.
        auto route = services.installedRoute("en", "fr");
        ASSERT_TRUE(route) << name;
        // The mode read back names the unpacked file exactly.
        std::vector<Argv> commands;
        try {
            // pipelineCommands parses the mode back into argv lists, so the first command's last
            // argument is the automorf path with its quoting undone.
            commands = pipelineCommands(route->at(1).path, std::chrono::seconds(10));
        } catch (const std::exception& e) {
            // A parse failure is recorded for this name, and the loop goes on to the remaining
            // names.
            ADD_FAILURE() << name << ": " << e.what();
            continue;
        }
        // At least the mode's two lt-proc stages are expected.
        ASSERT_GE(commands.size(), 2u) << name;
        const fs::path file(commands.front().back());
        EXPECT_EQ(file, root / name / "ovara/packages/apertium-fr-es/usr/share/apertium/apertium-fr-es/es-fr.automorf.bin");
        EXPECT_TRUE(fs::exists(file)) << file;
    }
}

// The callback fails without writing anything. The error must carry kNotInstalled, name the
// package it could not get, and leave the pair only supported.
TEST_F(ApertiumInstall, FailedDownloadIsAClearError) {
    std::ofstream(root / "system/eng-spa.mode") << "cat\n";
    ApertiumOptions options;
    options.modeDirectories = {(root / "system").string()};
    options.installDirectory = (root / "user").string();
    options.download = [](const std::string&, const std::string&) { return false; };
    ApertiumTranslationServices services(options);
    auto error = prepare(services, "en", "fr");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kNotInstalled);
    EXPECT_NE(error->localizedDescription.find("apertium-fr-es"), std::string::npos);
    EXPECT_EQ(services.status("en", "fr"), LanguageAvailabilityStatus::supported);
}

// en to es is served by the system's eng-spa mode, so a download that throws proves prepare never
// tries to fetch.
TEST_F(ApertiumInstall, InstalledPairNeedsNoDownload) {
    std::ofstream(root / "system/eng-spa.mode") << "cat\n";
    ApertiumOptions options;
    options.modeDirectories = {(root / "system").string()};
    options.installDirectory = (root / "user").string();
    options.download = [](const std::string&, const std::string&) -> bool { throw std::logic_error("no download"); };
    ApertiumTranslationServices services(options);
    EXPECT_EQ(prepare(services, "en", "es"), std::nullopt);
}

// Fetches Debian's real French-Spanish pair and translates English to French
// through Spanish with it.
using ApertiumInstallThreaded = ApertiumInstall;

// With no mode folders set, the services use the machine's own modes and real downloads. The test
// skips if the pair is already installed, since then nothing would be fetched; "chat" is the
// French word expected back.
TEST_F(ApertiumInstallThreaded, InstallsARealPairFromDebian) {
    OVARA_REQUIRE_LIVE_SERVICES();
    ApertiumOptions options;
    options.installDirectory = (root / "user").string();
    ApertiumTranslationServices services(options);
    if (services.status("en", "fr") == LanguageAvailabilityStatus::installed) GTEST_SKIP() << "already installed";
    ASSERT_EQ(prepare(services, "en", "fr"), std::nullopt);
    ASSERT_EQ(services.status("en", "fr"), LanguageAvailabilityStatus::installed);
    auto session = services.makeApertiumSession({"en", "fr", std::nullopt});
    auto outcome = session->translateAndWait("The cat is on the table.");
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << std::get<Error>(outcome).localizedDescription;
    EXPECT_NE(std::get<std::string>(outcome).find("chat"), std::string::npos) << std::get<std::string>(outcome);
}

}  // namespace
}  // namespace ovara::apertium
