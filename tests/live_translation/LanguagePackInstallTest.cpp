/*
 * Tests installing language packs: packages built with dpkg-deb in a scratch folder are handed to
 * the installer by a copying download callback, and installs land in root/user. The fixture's
 * system folder knows only English and Spanish, so other pairs need one or two packages. The tests
 * check that low latency maps to the same pack, and that a stopped or killed multi-package install
 * adds nothing while earlier packs stay whole. They also check that an install waits on another
 * holder's flock of user/.lock until stopped, and that a pair with no pack fails at once.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "linux/apertium/ApertiumPackageInstaller.h"
#include "linux/apertium/ApertiumProcess.h"
#include "linux/apertium/ApertiumTranslationServices.h"
#include "support/ScratchFolder.h"

namespace ovara::apertium {
namespace {

namespace fs = std::filesystem;
using Status = LanguageAvailabilityStatus;

// Packages built like Debian's, in a scratch folder per test; installs go to
// root/user, the system's modes are root/system (English-Spanish only).
class PackInstall : public ::testing::Test {
protected:
    void SetUp() override {
        root = testing::freshScratchFolder("ovara-packs");
        fs::create_directories(root / "system");
        // Both directions are present, so routes from and to Spanish can pivot through the system
        // modes.
        std::ofstream(root / "system/eng-spa.mode") << "cat\n";
        std::ofstream(root / "system/spa-eng.mode") << "cat\n";
        options.modeDirectories = {(root / "system").string()};
        options.installDirectory = (root / "user").string();
    }
    void TearDown() override { fs::remove_all(root); }

    // A package with one mode per direction of `pair` ("fr-es" gives fr-es and es-fr).
    fs::path buildPackage(const std::string& package, const std::string& a, const std::string& b) {
        // For ("apertium-fr-es", "fr", "es") this writes fr-es.mode and es-fr.mode, each quoting
        // an absolute path, plus fr-es.bin and es-fr.bin. It then packs
        // root/apertium-fr-es_1.0_all.deb.
        fs::path tree = root / ("tree-" + package);
        fs::create_directories(tree / "DEBIAN");
        fs::create_directories(tree / "usr/share/apertium/modes");
        fs::create_directories(tree / "usr/share/apertium" / package);
        std::ofstream(tree / "DEBIAN/control") << "Package: " << package << "\nVersion: 1.0\nArchitecture: all\n"
                                               << "Maintainer: Ovara <ovara@example.org>\nDescription: test pair\n";
        for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            std::ofstream(tree / "usr/share/apertium/modes" / (from + "-" + to + ".mode"))
                << "lt-proc '/usr/share/apertium/" << package << "/" << from << "-" << to << ".bin'\n";
            std::ofstream(tree / "usr/share/apertium" / package / (from + "-" + to + ".bin")) << "data";
        }
        fs::path deb = root / (package + "_1.0_all.deb");
        EXPECT_TRUE(runForOutput({"dpkg-deb", "--root-owner-group", "-b", tree.string(), deb.string()},
                                 std::chrono::seconds(60)));
        return deb;
    }
    // Copies the built packages, as apt-get download would fetch them.
    ApertiumPackageInstaller::Downloader copyingDownloader() {
        // Copies root/<package>_1.0_all.deb, so buildPackage must have made it first or copy_file
        // throws.
        return [this](const std::string& package, const std::string& folder) {
            fs::copy_file(root / (package + "_1.0_all.deb"), fs::path(folder) / (package + "_1.0_all.deb"));
            return true;
        };
    }
    // What is in the install folder besides the installed packs and the lock.
    std::vector<std::string> leftovers() const {
        // user/modes is a symlink, and the folder it points to counts as expected along with
        // packages and .lock. Any other entry, and any dangling link under packages, counts as
        // left over.
        std::vector<std::string> names;
        const std::string modes = fs::read_symlink(root / "user/modes").filename().string();
        for (const auto& e : fs::directory_iterator(root / "user")) {
            auto name = e.path().filename().string();
            if (name != "modes" && name != "packages" && name != ".lock" && name != modes) names.push_back(name);
        }
        for (const auto& e : fs::recursive_directory_iterator(root / "user/packages")) {
            if (e.is_symlink() && !fs::exists(e.path())) names.push_back("dangling " + e.path().string());
        }
        return names;
    }
    // Whether the installed mode's data file, named in quotes, is on disk.
    bool modeDataExists(const std::string& mode) const {
        // Treats the text between the first two single quotes of the installed mode as the data
        // path; a mode without both quotes gives false.
        std::ifstream in(root / "user/modes" / (mode + ".mode"));
        std::string text((std::istreambuf_iterator<char>(in)), {});
        auto open = text.find('\'');
        auto close = text.find('\'', open + 1);
        return open != std::string::npos && close != std::string::npos &&
               fs::exists(text.substr(open + 1, close - open - 1));
    }
    std::optional<Error> download(ApertiumTranslationServices& services, const char* from, const char* to,
                                  std::stop_token stop = {}) {
        // Blocks until the completion callback sets the promise; the default stop token is never
        // stopped.
        std::promise<std::optional<Error>> done;
        services.download({from, to, std::nullopt}, std::move(stop),
                          [&](std::optional<Error> error) { done.set_value(std::move(error)); });
        return done.get_future().get();
    }

    fs::path root;
    ApertiumOptions options;
};

TEST_F(PackInstall, ALowLatencyModelIsTheSamePackOnLinux) {
    buildPackage("apertium-fr-es", "fr", "es");
    options.download = copyingDownloader();
    ApertiumTranslationServices services(options);
    // languageStatus answers through a callback, and the promise turns it into one blocking query
    // per strategy.
    auto status = [&](std::optional<TranslationStrategy> strategy) {
        std::promise<Status> answer;
        services.languageStatus("en", "fr", strategy, [&](Status s) { answer.set_value(s); });
        return answer.get_future().get();
    };
    // Before the download, low latency reports only supported. Afterwards every strategy,
    // including none, reports installed from the same pack.
    EXPECT_EQ(status(TranslationStrategy::lowLatency), Status::supported);
    ASSERT_EQ(download(services, "en", "fr"), std::nullopt);
    for (auto strategy : {std::optional<TranslationStrategy>{}, std::optional{TranslationStrategy::highFidelity},
                          std::optional{TranslationStrategy::lowLatency}}) {
        EXPECT_EQ(status(strategy), Status::installed);
    }
    std::promise<Status> unsupported;
    // en to ko has no pack, so low latency is unsupported as well.
    services.languageStatus("en", "ko", TranslationStrategy::lowLatency, [&](Status s) { unsupported.set_value(s); });
    EXPECT_EQ(unsupported.get_future().get(), Status::unsupported);
}

// A pair whose route needs two packages gets both or neither.
TEST_F(PackInstall, AStoppedInstallLeavesNothingAndARetrySucceeds) {
    buildPackage("apertium-fr-es", "fr", "es");
    buildPackage("apertium-spa-ita", "spa", "ita");
    std::stop_source stop;
    // The stop is requested when the second package is asked for, yet that copy still happens. The
    // cancellation must therefore be noticed after the fetch.
    options.download = [&, copy = copyingDownloader()](const std::string& package, const std::string& folder) {
        if (package == "apertium-spa-ita") stop.request_stop();  // cancelled half-way
        return copy(package, folder);
    };
    ApertiumTranslationServices services(options);
    // fr to it goes through fr-es and then spa-ita, so both packages are missing, listed in that
    // order.
    ASSERT_EQ(services.missingPackages("fr", "it"), (std::vector<std::string>{"apertium-fr-es", "apertium-spa-ita"}));

    auto error = download(services, "fr", "it", stop.get_token());
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription.find("cancelled"), std::string::npos) << error->localizedDescription;
    EXPECT_EQ(services.status("fr", "it"), Status::supported);
    // apertium-fr-es was fetched in full but must not be installed on its own.
    EXPECT_EQ(services.status("fr", "es"), Status::supported) << "the first package is not installed alone";
    EXPECT_FALSE(fs::exists(root / "user/modes"));

    // The retry passes a default stop token, so the stop already requested on the old source no
    // longer applies. Both packages install and nothing is left over.
    EXPECT_EQ(download(services, "fr", "it"), std::nullopt);
    EXPECT_EQ(services.status("fr", "it"), Status::installed);
    EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
}

// An install killed in the middle (the process dies) leaves the packs that
// were there untouched and nothing new installed; the next install clears up.
TEST_F(PackInstall, AKilledInstallLeavesEarlierPacksWhole) {
    buildPackage("apertium-fr-es", "fr", "es");
    buildPackage("apertium-spa-ita", "spa", "ita");
    {
        options.download = copyingDownloader();
        ApertiumTranslationServices services(options);
        ASSERT_EQ(download(services, "es", "fr"), std::nullopt);
    }
    // The child writes one byte into this pipe when it reaches the Italian fetch, and then pauses
    // until it is killed.
    int halfWay[2];
    ASSERT_EQ(::pipe(halfWay), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Only the child runs this block. _exit ends it without running destructors or test teardown
    // on the parent state it copied.
    if (child == 0) {
        // Reinstalls French-Spanish with Italian; stops for good while
        // fetching Italian, French-Spanish already unpacked.
        ApertiumPackageInstaller installer(options.installDirectory,
                                           [&](const std::string& package, const std::string& folder) {
                                               if (package == "apertium-spa-ita") {
                                                   (void)!::write(halfWay[1], "x", 1);
                                                   ::pause();
                                               }
                                               return copyingDownloader()(package, folder);
                                           });
        try {
            installer.install({"apertium-fr-es", "apertium-spa-ita"});
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(halfWay[1]);
    char mark = 0;
    // Blocks until the child's byte arrives. The parent has closed its write end, so a child that
    // died early makes read return 0 and fails here.
    ASSERT_EQ(::read(halfWay[0], &mark, 1), 1) << "the child never got half-way";
    ::close(halfWay[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    options.download = copyingDownloader();
    ApertiumTranslationServices services(options);
    // The earlier es to fr pack must still work with its data file on disk, while es to it, which
    // needs the half-fetched Italian pack, stays only supported.
    EXPECT_EQ(services.status("es", "fr"), Status::installed);
    EXPECT_TRUE(modeDataExists("es-fr"));
    EXPECT_EQ(services.status("es", "it"), Status::supported);
    // The dead install's folders are expected to be there until the next install runs.
    EXPECT_FALSE(leftovers().empty()) << "the dead install's folders are still there";
    // A full install must now succeed and clear away every leftover.
    ASSERT_EQ(download(services, "fr", "it"), std::nullopt);
    EXPECT_EQ(services.status("fr", "it"), Status::installed);
    EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
}

// Another process holding the lock keeps an install waiting, and a stop ends the wait.
TEST_F(PackInstall, AnInstallWaitsForTheLockOfAnotherProcess) {
    buildPackage("apertium-fr-es", "fr", "es");
    int downloads = 0;
    options.download = [&, copy = copyingDownloader()](const std::string& package, const std::string& folder) {
        ++downloads;
        return copy(package, folder);
    };
    ApertiumTranslationServices services(options);
    fs::create_directories(root / "user");
    // flock locks belong to the open file description, so this lock conflicts with the installer's
    // own open of user/.lock even inside one process.
    UniqueFd lock(::open((root / "user/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);

    std::stop_source stop;
    std::promise<std::optional<Error>> done;
    services.download({"es", "fr", std::nullopt}, stop.get_token(),
                      [&](std::optional<Error> error) { done.set_value(std::move(error)); });
    auto waiting = done.get_future();
    // Stopping while the lock is still held leaves the install no way to end but giving up, and
    // the download counter must show that nothing was fetched.
    stop.request_stop();
    auto error = waiting.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(downloads, 0) << "nothing is fetched without the lock";

    // Releasing the lock lets the next install through with exactly one fetch.
    lock.reset();
    EXPECT_EQ(download(services, "es", "fr"), std::nullopt);
    EXPECT_EQ(downloads, 1);
}

TEST_F(PackInstall, APairWithoutAPackEndsAtOnceWithAClearError) {
    ApertiumTranslationServices services(options);
    auto error = download(services, "en", "ko");
    ASSERT_TRUE(error);
    // With no pack for en to ko, the install fails at once with this exact message.
    EXPECT_EQ(error->localizedDescription, "Apertium has no translation from en to ko.");
}

}  // namespace
}  // namespace ovara::apertium
