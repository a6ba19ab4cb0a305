// Main thread. Preferences on a real, full file system.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

#include <QString>

#include "linux/qt/SettingsPreferencesStore.h"
#include "support/LogRecorder.h"

using namespace ovara;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as text; a missing file gives an empty string.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 64 KB tmpfs under the build folder, unmounted when it goes. Mounting
// needs root (CAP_SYS_ADMIN); without it `error` says why.
class TinyFileSystem {
public:
    TinyFileSystem() {
        std::error_code ec;
        // The error code is ignored; an existing folder is fine, and a mount failure is reported
        // through `error` instead.
        fs::create_directories(path, ec);
        // On failure `error` holds the strerror text, and mounted_ stays false, so the destructor
        // only removes the folder.
        if (::mount("ovara-full-disk", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=700") != 0)
            error = std::strerror(errno);
        else
            mounted_ = true;
    }
    ~TinyFileSystem() {
        // MNT_DETACH detaches the file system even while something still holds it, so the folder
        // can be removed next.
        if (mounted_) ::umount2(path.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove(path, ec);
    }
    // Copies are forbidden because each copy's destructor would unmount and remove the same
    // folder.
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    // Writes zeros until the file system refuses more.
    void fill() const {
        std::ofstream filler(path / "filler", std::ios::binary);
        const std::string block(4096, '\0');
        // Flushing after each 4096-byte block pushes it to the file, so the loop ends at the first
        // block the full file system refuses.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }

    // The process id keeps parallel test processes from sharing one mount point.
    const fs::path path = fs::current_path() / ("ovara-full-disk-" + std::to_string(::getpid()));
    std::string error;

private:
    bool mounted_ = false;
};

}  // namespace

TEST(FullDiskPreferences, AWriteToAFullDiskKeepsTheFileAndSaysNoSpace) {
    TinyFileSystem disk;
    if (!disk.error.empty()) GTEST_SKIP() << "cannot mount a tmpfs at " << disk.path << " (" << disk.error << "): needs root";
    const fs::path file = disk.path / "Ovara" / "Ovara.json";
    fs::create_directories(file.parent_path());
    const std::string good =
        R"({"languageFrom": "en", "languageTo": "es", "hasCompletedOnboarding": true, "hotkeyDisplayString": "Alt+T"})";
    std::ofstream(file) << good;
    // The store is opened before the disk fills, so it starts from the good file.
    qt::SettingsPreferencesStore store(QString::fromStdString(file.string()));
    disk.fill();

    ovara::testing::LogRecorder log;
    store.setBool("useFastTranslation", true);  // the switch in the settings
    EXPECT_EQ(contentsOf(file), good) << "the old file survives";
    // Exactly one line is logged for the failed save, and it carries the system's no-space message
    // rather than one blaming another process.
    ASSERT_EQ(log.lines.size(), 1u) << ::testing::PrintToString(log.lines);
    EXPECT_NE(log.lines[0].find("No space left on device"), std::string::npos) << log.lines[0];
    EXPECT_EQ(log.lines[0].find("another process"), std::string::npos) << log.lines[0];

    // A fresh store on the same file stands in for the next start and still sees the old values.
    qt::SettingsPreferencesStore nextStart(QString::fromStdString(file.string()));
    EXPECT_EQ(nextStart.boolValue("hasCompletedOnboarding"), true);
    EXPECT_EQ(nextStart.stringValue("languageTo"), "es");

    // Freeing the filler's space lets the same setting be saved on the next attempt.
    fs::remove(disk.path / "filler");
    store.setBool("useFastTranslation", true);
    EXPECT_EQ(qt::SettingsPreferencesStore(QString::fromStdString(file.string())).boolValue("useFastTranslation"), true)
        << "saved once there is room";
}
