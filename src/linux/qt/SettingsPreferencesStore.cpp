#include "linux/qt/SettingsPreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace ovara::qt {

namespace {

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty()) return true;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const auto object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto value = it.value();
        // Only the two value kinds the store knows are taken; others are left out.
        if (value.isBool()) map.insert(it.key(), value.toBool());
        else if (value.isString()) map.insert(it.key(), value.toString());
    }
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() == QMetaType::Bool) object.insert(it.key(), it.value().toBool());
        else object.insert(it.key(), it.value().toString());
    }
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat() {
    static const QSettings::Format format = QSettings::registerFormat("json", readJson, writeJson);
    return format;
}

QString defaultPath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base + "/Ovara/Ovara.json";
}

QString key(const std::string& k) { return QString::fromStdString(k); }

}  // namespace

SettingsPreferencesStore::SettingsPreferencesStore(const QString& path) {
    const QString file = path.isEmpty() ? defaultPath() : path;
    QDir().mkpath(QFileInfo(file).absolutePath());
    settings_ = std::make_unique<QSettings>(file, jsonFormat());
    if (settings_->status() == QSettings::FormatError) {
        // Keep what could not be read rather than overwrite it on the next write.
        const QString backup = file + ".corrupt";
        QFile::remove(backup);
        QFile::copy(file, backup);
        settings_.reset();
        QFile::remove(file);
        settings_ = std::make_unique<QSettings>(file, jsonFormat());
    }
}

SettingsPreferencesStore::~SettingsPreferencesStore() { sync(); }

std::optional<bool> SettingsPreferencesStore::boolValue(const std::string& k) const {
    const QVariant v = settings_->value(key(k));
    if (!v.isValid() || v.typeId() != QMetaType::Bool) return std::nullopt;
    return v.toBool();
}

std::optional<std::string> SettingsPreferencesStore::stringValue(const std::string& k) const {
    const QVariant v = settings_->value(key(k));
    if (!v.isValid() || v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString().toStdString();
}

void SettingsPreferencesStore::setBool(const std::string& k, bool value) {
    settings_->setValue(key(k), value);
    settings_->sync();
}

void SettingsPreferencesStore::setString(const std::string& k, const std::string& value) {
    settings_->setValue(key(k), QString::fromStdString(value));
    settings_->sync();
}

void SettingsPreferencesStore::remove(const std::string& k) {
    settings_->remove(key(k));
    settings_->sync();
}

QString SettingsPreferencesStore::fileName() const { return settings_->fileName(); }

void SettingsPreferencesStore::sync() {
    if (settings_) settings_->sync();
}

}  // namespace ovara::qt
