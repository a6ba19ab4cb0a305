#pragma once

// Any thread. Small files replaced whole, so that a failure at any step
// (full disk, file size limit, read-only folder) leaves the old file as it
// was, and the error names the step and the errno read right where it failed.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/UniqueFd.h"

namespace ovara::files {

// Whether the new contents must be on disk before they replace the old:
// worth a sync for what the user chose, not for what is cheaply rebuilt.
enum class Durability { synced, cached };

// Writes `contents` to a temporary beside `path`, flushes it to disk and
// renames it over `path`. Nothing on success; otherwise what failed, such as
// "writing /x/Ovara.json: No space left on device". The temporary never stays.
// A symbolic link at `path` stays one: the file it names is replaced, or made.
std::optional<std::string> replaceFile(const std::string& path, std::string_view contents,
                                       Durability durability = Durability::synced);

// An advisory lock on a lock file (flock), released when it goes. The kernel
// drops it when its holder dies, so a crashed run never leaves it stuck.
class FileLock {
public:
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    ~FileLock();

    struct Failure {
        bool heldElsewhere = false;  // another process holds it
        std::string reason;          // errno-true text otherwise
    };
    // Tries for up to `wait`; the lock file is created if need be.
    static FileLock acquire(const std::string& path, std::chrono::milliseconds wait);

    bool locked() const { return fd_.valid(); }
    const Failure& failure() const { return failure_; }

private:
    FileLock(UniqueFd fd, Failure failure) : fd_(std::move(fd)), failure_(std::move(failure)) {}
    UniqueFd fd_;
    Failure failure_;
};

}  // namespace ovara::files
