// Main thread.
#include "linux/instance/RuntimeFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/UniqueFd.h"

namespace ovara::instance {

namespace {

// Empty when `path` is private to this user, else what is wrong with it.
std::string whyNotPrivate(const QString& path) {
    // Opening with O_DIRECTORY and O_NOFOLLOW fails with ENOTDIR on a file and ELOOP on a final
    // link, so fstat below reads the very folder that was opened, never where a link points.
    const QByteArray local = QFile::encodeName(path);
    const UniqueFd fd(::open(local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        // errno is copied first, as building the message calls functions that may change it.
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) return path.toStdString() + " is not a folder (or is a link)";
        return path.toStdString() + ": " + std::strerror(error);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        const int error = errno;
        return path.toStdString() + ": " + std::strerror(error);
    }
    if (status.st_uid != ::geteuid()) {
        return path.toStdString() + " belongs to user " + std::to_string(status.st_uid) + ", not to this one";
    }
    // 077 keeps only the group and other bits: mode 0700 passes, 0750 fails because 0050 is left.
    if ((status.st_mode & 077) != 0) return path.toStdString() + " is open to other users";
    return {};
}

QString userName() {
    // getpwuid_r puts the entry's strings in this buffer; when the call fails or finds no entry,
    // the number stands in, giving a fallback such as runtime-1000.
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
        return QFile::decodeName(found->pw_name);
    }
    return QString::number(::geteuid());
}

}  // namespace

RuntimeFolder privateRuntimeFolder(const QString& xdgRuntimeDir, const QString& fallback) {
    std::string problems;
    // Why XDG_RUNTIME_DIR was passed over is kept, so a failure names what was wrong with both
    // folders.
    if (!xdgRuntimeDir.isEmpty()) {
        const std::string problem = whyNotPrivate(xdgRuntimeDir);
        if (problem.empty()) return RuntimeFolder(xdgRuntimeDir);
        problems = "XDG_RUNTIME_DIR " + problem + "; ";
    } else {
        problems = "XDG_RUNTIME_DIR is not set; ";
    }
    // Made private from the start; one that is already there is checked, never changed.
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    // mkdir's result is not checked: whether it made the folder, found one already there, or
    // failed, this check decides.
    const std::string problem = whyNotPrivate(fallback);
    if (problem.empty()) return RuntimeFolder(fallback);
    // Neither folder will do: an empty path, with both reasons, such as "XDG_RUNTIME_DIR is not
    // set; … is open to other users".
    return RuntimeFolder({}, problems + problem);
}

RuntimeFolder defaultRuntimeFolder() {
    return privateRuntimeFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                                QDir::tempPath() + QStringLiteral("/runtime-") + userName());
}

}  // namespace ovara::instance
