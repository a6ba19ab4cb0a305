#include "runtime/FileReplacement.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/UniqueFd.h"

namespace ovara::files {

namespace {

// strerror of the errno the failing call set; read before anything else runs.
std::string failed(const char* step, const std::string& path, int error) {
    return std::string(step) + " " + path + ": " + std::strerror(error);
}

std::optional<std::string> writeAll(int fd, std::string_view contents, const std::string& path) {
    while (!contents.empty()) {
        const ssize_t n = ::write(fd, contents.data(), contents.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed("writing", path, errno);
        }
        contents.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

// A link the user made (dotfiles kept elsewhere) stays a link: its target is
// replaced, or made when it does not exist yet. Each hop is read as written,
// relative to the link's own folder; a loop leaves the path as it is.
std::string linkTarget(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path current = path;
    for (int hop = 0; hop < 40; ++hop) {  // the kernel's own limit
        std::error_code ec;
        if (!fs::is_symlink(current, ec)) return current.string();
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) return path;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return path;
}

}  // namespace

std::optional<std::string> replaceFile(const std::string& linkOrPath, std::string_view contents,
                                       Durability durability) {
    const std::string path = linkTarget(linkOrPath);
    std::string temporary = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) return failed("creating a file beside", path, errno);
    auto fail = [&](std::string reason) {
        ::unlink(temporary.c_str());
        return std::optional<std::string>(std::move(reason));
    };
    // The replacement keeps the permissions the user gave the old file.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd.get(), old.st_mode & 07777);
    if (auto error = writeAll(fd.get(), contents, path)) return fail(*error);
    if (durability == Durability::synced && ::fsync(fd.get()) != 0) return fail(failed("flushing", path, errno));
    if (fd.close() != 0) return fail(failed("closing", path, errno));
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(failed("replacing", path, errno));
    return std::nullopt;
}

FileLock::FileLock(FileLock&& other) noexcept = default;

FileLock::~FileLock() = default;  // closing the descriptor releases the lock

FileLock FileLock::acquire(const std::string& path, std::chrono::milliseconds wait) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid()) return FileLock({}, {false, failed("creating lock file", path, errno)});
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return FileLock(std::move(fd), {});
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            return FileLock({}, {error == EWOULDBLOCK, failed("locking", path, error)});
        }
        // Another instance holds it only for one small write.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace ovara::files
