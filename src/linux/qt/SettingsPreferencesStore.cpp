#include "linux/qt/SettingsPreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/FileReplacement.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovara::qt {

namespace {

// Another instance holds the lock only for one small write.
constexpr std::chrono::milliseconds kLockWait{200};

QString defaultPath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base + "/Ovara/Ovara.json";
}

const char* kindName(QJsonValue::Type type) {
    switch (type) {
        case QJsonValue::Null: return "null";
        case QJsonValue::Bool: return "a Boolean";
        case QJsonValue::Double: return "a number";
        case QJsonValue::String: return "a string";
        case QJsonValue::Array: return "an array";
        case QJsonValue::Object: return "an object";
        case QJsonValue::Undefined: break;
    }
    return "nothing";
}

const char* entryKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// Ovara writes a few short keys; a file a thousand times larger than ever
// needed is not its own, and reading it whole would stall start-up and
// every save on the main thread.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

enum class ReadOutcome { read, missing, failed, unsuitable };

// Reads the preferences without ever blocking: opened non-blocking (a named
// pipe with no writer cannot hold open() up), checked on the opened
// descriptor (nothing can swap the entry between the check and the read),
// and read only from a regular file, never past the bound (a file growing
// meanwhile, or /dev/zero, cannot run away). `reason` says why on failure.
ReadOutcome readPreferences(const QString& path, QByteArray& bytes, QString& reason) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // Also a link to a file not made yet, and a file where a folder belongs.
        if (error == ENOENT || error == ENOTDIR) return ReadOutcome::missing;
        if (error == ENXIO) {  // a socket: no more a file than a pipe is
            reason = QStringLiteral("are a socket, not a regular file");
            return ReadOutcome::unsuitable;
        }
        reason = QString::fromLocal8Bit(std::strerror(error));
        return ReadOutcome::failed;
    }
    const UniqueFd descriptor(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return ReadOutcome::failed;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = QStringLiteral("are %1, not a regular file").arg(QLatin1String(entryKind(status.st_mode)));
        return ReadOutcome::unsuitable;
    }
    const auto tooLarge = [&] {
        reason = QStringLiteral("are larger than %1 bytes").arg(kMaxFileBytes);
        return ReadOutcome::unsuitable;
    };
    if (status.st_size > kMaxFileBytes) return tooLarge();
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = QString::fromLocal8Bit(std::strerror(errno));
            return ReadOutcome::failed;
        }
        if (bytes.size() + n > kMaxFileBytes) return tooLarge();  // it grew meanwhile
        bytes.append(chunk, n);
    }
    return ReadOutcome::read;
}

void warn(const QString& message) { log::warning(log::Category::app, message.toStdString()); }

void apply(QJsonObject& object, const QString& name, const QJsonValue& value) {
    if (value.isUndefined()) object.remove(name);
    else object.insert(name, value);
}

// Nobody keeps a thousand broken copies; past that the file stays where it is.
constexpr int kMaxCopiesAside = 1000;

// Moves the entry itself to `to` unless an entry holds that name: no earlier
// copy, nor anything else, is replaced, even by another instance at the same
// moment. 0, or the errno. rename(2) itself, since QFile::rename would fall
// back to copying what the entry names, which for a pipe or a device never
// ends; a link and an unlink where the file system cannot rename so.
int moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.constData(), to.constData()) != 0) return errno;
    if (::unlink(from.constData()) != 0) {
        const int error = errno;
        ::unlink(to.constData());
        return error;
    }
    return 0;
}

}  // namespace

SettingsPreferencesStore::SettingsPreferencesStore(const QString& path) : path_(path.isEmpty() ? defaultPath() : path) {
    fileWritable_ = load(values_) != FileState::unreadable;
}

// Reads the file into `into`. A file that is not a JSON object, or not a
// regular file of a sensible size, is moved aside first, so the next write
// cannot destroy what the user may want back. Only the entry is moved: a link
// stays a link to whatever it named, and nothing behind it is read or written.
SettingsPreferencesStore::FileState SettingsPreferencesStore::load(QJsonObject& into) {
    QByteArray bytes;
    QString reason;
    switch (readPreferences(path_, bytes, reason)) {
        case ReadOutcome::missing:
            into = {};
            return FileState::usable;
        case ReadOutcome::failed:
            warn(QStringLiteral("cannot read preferences %1 (%2); using defaults, changes are not saved").arg(path_, reason));
            return FileState::unreadable;
        case ReadOutcome::unsuitable:
            return keepAside(reason, into);
        case ReadOutcome::read:
            break;
    }
    if (bytes.trimmed().isEmpty()) {
        into = {};
        return FileState::usable;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        into = document.object();
        return FileState::usable;
    }
    return keepAside(error.error != QJsonParseError::NoError
                         ? QStringLiteral("cannot be parsed: %1 at byte %2").arg(error.errorString()).arg(error.offset)
                         : QStringLiteral("cannot be parsed: not a JSON object"),
                     into);
}

SettingsPreferencesStore::FileState SettingsPreferencesStore::keepAside(const QString& reason, QJsonObject& into) {
    const QByteArray from = QFile::encodeName(path_);
    int error = EEXIST;
    for (int copy = 1; copy <= kMaxCopiesAside && error == EEXIST; ++copy) {
        const QString aside = path_ + ".corrupt" + (copy == 1 ? QString() : QStringLiteral("-%1").arg(copy));
        error = moveWithoutReplacing(from, QFile::encodeName(aside));
        if (error == 0) {
            warn(QStringLiteral("preferences %1 %2; kept as %3, using defaults").arg(path_, reason, aside));
            into = {};
            return FileState::keptAside;
        }
    }
    warn(QStringLiteral("preferences %1 %2 and cannot be moved aside (%3); using defaults, changes are not saved")
             .arg(path_, reason, QString::fromLocal8Bit(std::strerror(error))));
    return FileState::unreadable;
}

QJsonValue SettingsPreferencesStore::typedValue(const std::string& key, QJsonValue::Type type) const {
    std::lock_guard lock(mutex_);
    const QJsonValue value = values_.value(QString::fromStdString(key));
    if (value.isUndefined() || value.type() == type) return value;
    if (wrongTypeReported_.insert(key).second) {
        log::warning(log::Category::app, "preference " + log::quoted(key) + " holds " + kindName(value.type()) +
                                             " where " + kindName(type) + " belongs; using the default");
    }
    return QJsonValue(QJsonValue::Undefined);
}

std::optional<bool> SettingsPreferencesStore::boolValue(const std::string& key) const {
    const QJsonValue value = typedValue(key, QJsonValue::Bool);
    if (value.isUndefined()) return std::nullopt;
    return value.toBool();
}

std::optional<std::string> SettingsPreferencesStore::stringValue(const std::string& key) const {
    const QJsonValue value = typedValue(key, QJsonValue::String);
    if (value.isUndefined()) return std::nullopt;
    return value.toString().toStdString();
}

void SettingsPreferencesStore::setBool(const std::string& key, bool value) { write(key, QJsonValue(value)); }

void SettingsPreferencesStore::setString(const std::string& key, const std::string& value) {
    write(key, QJsonValue(QString::fromStdString(value)));
}

void SettingsPreferencesStore::remove(const std::string& key) { write(key, QJsonValue(QJsonValue::Undefined)); }

bool SettingsPreferencesStore::hasUnsavedChanges() const {
    std::lock_guard lock(mutex_);
    return !unsaved_.empty();
}

void SettingsPreferencesStore::write(const std::string& key, const QJsonValue& value) {
    std::lock_guard lock(mutex_);
    const QString name = QString::fromStdString(key);
    wrongTypeReported_.erase(key);
    apply(values_, name, value);
    unsaved_[name] = value;
    if (!fileWritable_) {
        return keepUnsaved(QStringLiteral("preferences %1 left as they are; changes kept until quit").arg(path_));
    }
    const QString folder = QFileInfo(path_).absolutePath();
    std::error_code made;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), made);
    if (made) {
        return keepUnsaved(QStringLiteral("cannot save preferences (creating %1: %2); changes are kept until quit")
                               .arg(folder, QString::fromLocal8Bit(made.message().c_str())));
    }
    const files::FileLock fileLock = files::FileLock::acquire(QFile::encodeName(path_ + ".lock").toStdString(), kLockWait);
    if (!fileLock.locked() && fileLock.failure().heldElsewhere) {
        warn(QStringLiteral("preferences %1 are locked by another process; writing anyway").arg(path_));
    }
    // Start from the file as it is now: another instance or an editor may
    // have changed other keys since this store read it.
    QJsonObject current;
    switch (load(current)) {
        case FileState::usable:
            for (const auto& [changed, changedTo] : unsaved_) apply(current, changed, changedTo);
            values_ = current;
            break;
        case FileState::keptAside:
            break;  // what this store holds is the best copy left
        case FileState::unreadable:
            return;  // logged; the change stays in memory
    }
    // Replaced whole or not at all: a full disk must never leave a shorter file.
    const QByteArray bytes = QJsonDocument(values_).toJson(QJsonDocument::Indented);
    if (auto failure = files::replaceFile(QFile::encodeName(path_).toStdString(), std::string_view(bytes.constData(), bytes.size()))) {
        return keepUnsaved(
            QStringLiteral("cannot save preferences (%1); the file is left as it was, changes are kept until quit")
                .arg(QString::fromStdString(*failure)));
    }
    unsaved_.clear();
    unsavedReported_ = false;
    // Reported only now: where the lock file cannot be made, the save usually fails for the same reason.
    if (!fileLock.locked() && !fileLock.failure().heldElsewhere) {
        warn(QStringLiteral("cannot lock preferences (%1); written without the lock")
                 .arg(QString::fromStdString(fileLock.failure().reason)));
    }
}

// Every write of a spell that cannot be saved fails for the same reason; said once.
void SettingsPreferencesStore::keepUnsaved(const QString& warning) {
    if (!std::exchange(unsavedReported_, true)) warn(warning);
}

}  // namespace ovara::qt
