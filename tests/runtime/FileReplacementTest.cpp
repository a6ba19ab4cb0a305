// Main thread: plain file operations.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/FileReplacement.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchFolder.h"

using namespace ovara;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Folder {
    // A fresh scratch folder, removed with everything in it when the Folder is destroyed.
    fs::path path_ = ovara::testing::freshScratchFolder("ovara-files");
    ~Folder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
};

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the folder's direct entries, to check that no temporary file is left beside the target.
std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

}  // namespace

TEST(FileReplacement, ReplacesWholeAndKeepsThePermissions) {
    Folder folder;
    const fs::path path = folder.path() / "settings.json";
    // replaceFile returns an empty optional on success and a message on failure; this first call
    // creates the file.
    EXPECT_FALSE(files::replaceFile(path, "first"));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Replacing a file with mode rw-r----- keeps that mode and leaves only the one entry in the
    // folder.
    EXPECT_FALSE(files::replaceFile(path, "second, longer"));
    EXPECT_EQ(contentsOf(path), "second, longer");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entriesIn(folder.path()), 1u) << "no temporary left";

    fs::create_directories(folder.path() / "dotfiles");
    fs::rename(path, folder.path() / "dotfiles" / "settings.json");
    // With settings.json now a relative link into dotfiles, the write lands in the link's target
    // and the link stays a link. This still holds after the target is deleted, when the target is
    // created anew.
    fs::create_symlink("dotfiles/settings.json", path);
    EXPECT_FALSE(files::replaceFile(path, "third"));
    EXPECT_TRUE(fs::is_symlink(path)) << "a link the user made stays one";
    EXPECT_EQ(contentsOf(folder.path() / "dotfiles" / "settings.json"), "third");

    fs::remove(folder.path() / "dotfiles" / "settings.json");
    EXPECT_FALSE(files::replaceFile(path, "fourth")) << "a link to a file not made yet";
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(contentsOf(folder.path() / "dotfiles" / "settings.json"), "fourth");
}

// Each failure leaves the old file whole and names the step with its errno.
TEST(FileReplacement, AFailedReplacementLeavesTheOldFileAndSaysWhy) {
    Folder folder;
    const fs::path path = folder.path() / "settings.json";
    std::ofstream(path) << "the good file";
    {
        // The 8-byte limit makes the longer write fail. The message names the "writing" step, the
        // path and the system error text, and the old contents survive.
        ovara::testing::FileSizeLimit full(8);
        const auto failure = files::replaceFile(path, "much longer than eight bytes");
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, "writing " + path.string() + ": File too large");
    }
    EXPECT_EQ(contentsOf(path), "the good file");
    EXPECT_EQ(entriesIn(folder.path()), 1u) << "no temporary left";

    const fs::path folderInTheWay = folder.path() / "in-the-way";
    fs::create_directories(folderInTheWay / "inside");
    // A non-empty directory at the target makes the final step fail. The message must start with
    // "replacing <path>: " and must not contain "Success", the text for errno zero. The directory
    // and its contents survive.
    const auto failure = files::replaceFile(folderInTheWay, "text");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->rfind("replacing " + folderInTheWay.string() + ": ", 0), 0u) << *failure;
    EXPECT_EQ(failure->find("Success"), std::string::npos) << *failure;
    EXPECT_TRUE(fs::is_directory(folderInTheWay / "inside"));

    // A missing parent folder fails with the system's "No such file or directory" text.
    const auto noFolder = files::replaceFile(folder.path() / "missing" / "x", "text");
    ASSERT_TRUE(noFolder);
    EXPECT_NE(noFolder->find("No such file or directory"), std::string::npos) << *noFolder;
}

TEST(FileReplacement, ALockHeldElsewhereIsToldApartFromOneThatCannotBeMade) {
    Folder folder;
    const std::string path = (folder.path() / "settings.lock").string();
    {
        const auto held = files::FileLock::acquire(path, 0ms);
        ASSERT_TRUE(held.locked());
        // flock locks belong to an open file, so a second open contends as another process would.
        const auto second = files::FileLock::acquire(path, 20ms);
        EXPECT_FALSE(second.locked());
        EXPECT_TRUE(second.failure().heldElsewhere);
    }
    // Both locks are released at the closing brace, so a new acquire succeeds.
    EXPECT_TRUE(files::FileLock::acquire(path, 0ms).locked()) << "released with its holder";

    // A lock file that cannot be created fails with heldElsewhere false and the system reason,
    // which callers use to tell it apart from contention.
    const auto unmakeable = files::FileLock::acquire((folder.path() / "missing" / "x.lock").string(), 0ms);
    EXPECT_FALSE(unmakeable.locked());
    EXPECT_FALSE(unmakeable.failure().heldElsewhere);
    EXPECT_NE(unmakeable.failure().reason.find("No such file or directory"), std::string::npos)
        << unmakeable.failure().reason;
}
