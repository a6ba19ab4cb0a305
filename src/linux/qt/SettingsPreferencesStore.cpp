#include "linux/qt/SettingsPreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/FileReplacement.h"
#include "runtime/Log.h"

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

void warn(const QString& message) { log::warning(log::Category::app, message.toStdString()); }

}  // namespace

SettingsPreferencesStore::SettingsPreferencesStore(const QString& path) : path_(path.isEmpty() ? defaultPath() : path) {
    fileWritable_ = load(values_) != FileState::unreadable;
}

// Reads the file into `into`. A file that is not a JSON object is moved aside
// first, so the next write cannot destroy what the user may want back.
SettingsPreferencesStore::FileState SettingsPreferencesStore::load(QJsonObject& into) {
    QFile file(path_);
    if (!file.exists()) {
        into = {};
        return FileState::usable;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("cannot read preferences %1 (%2); using defaults, changes are not saved")
                 .arg(path_, file.errorString()));
        return FileState::unreadable;
    }
    const QByteArray bytes = file.readAll();
    file.close();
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
    const QString reason = error.error != QJsonParseError::NoError
                               ? QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset)
                               : QStringLiteral("not a JSON object");
    const QString aside = path_ + ".corrupt";
    QFile::remove(aside);
    if (!QFile::rename(path_, aside)) {
        warn(QStringLiteral("preferences %1 cannot be parsed (%2) nor moved aside; using defaults, changes are not saved")
                 .arg(path_, reason));
        return FileState::unreadable;
    }
    warn(QStringLiteral("preferences %1 cannot be parsed (%2); kept as %3, using defaults").arg(path_, reason, aside));
    into = {};
    return FileState::keptAside;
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

void SettingsPreferencesStore::write(const std::string& key, const QJsonValue& value) {
    std::lock_guard lock(mutex_);
    const QString name = QString::fromStdString(key);
    auto apply = [&](QJsonObject& object) {
        if (value.isUndefined()) object.remove(name);
        else object.insert(name, value);
    };
    wrongTypeReported_.erase(key);
    apply(values_);
    if (!fileWritable_) {
        if (!std::exchange(unsavedReported_, true)) {
            warn(QStringLiteral("preferences %1 left as they are; changes kept until quit").arg(path_));
        }
        return;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const files::FileLock fileLock = files::FileLock::acquire(QFile::encodeName(path_ + ".lock").toStdString(), kLockWait);
    if (!fileLock.locked()) {
        const auto& failure = fileLock.failure();
        warn(failure.heldElsewhere
                 ? QStringLiteral("preferences %1 are locked by another process; writing anyway").arg(path_)
                 : QStringLiteral("cannot lock preferences (%1); writing anyway").arg(QString::fromStdString(failure.reason)));
    }
    // Start from the file as it is now: another instance or an editor may
    // have changed other keys since this store read it.
    QJsonObject current;
    switch (load(current)) {
        case FileState::usable:
            apply(current);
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
        warn(QStringLiteral("cannot save preferences (%1); the file is left as it was, the change is kept until quit")
                 .arg(QString::fromStdString(*failure)));
    }
}

}  // namespace ovara::qt
