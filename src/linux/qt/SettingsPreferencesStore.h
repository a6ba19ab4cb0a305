#pragma once

// Any thread: reads and writes take the store's own lock; a write touches the
// file at once (small, local), so callers on the main thread never wait on a
// server.
#include <QJsonObject>
#include <QString>
#include <map>
#include <mutex>
#include <set>

#include "platform/PreferencesStore.h"

namespace ovara::qt {

// Preferences in a JSON file under the XDG config directory
// (~/.config/Ovara/Ovara.json). Each write re-reads the file under a lock
// file, changes the one key and replaces the file atomically, so keys and
// value kinds this program does not know (numbers, arrays, objects, null) and
// keys another instance wrote meanwhile stay as they were. A value of the
// wrong kind under a key reads as missing and is logged once. A file that
// cannot be parsed, or is no regular file of at most 1 MiB (a named pipe, a
// device, a folder, a huge file), is kept as "<name>.corrupt" (or
// "<name>.corrupt-2" and on, never over an earlier copy) and the defaults
// are used; a file that cannot be read is left alone and changes stay in
// memory. Changes that cannot be saved (a folder that cannot be written, a
// full disk) stay in memory, are logged once with the system's reason and
// are saved with the next write that works. A link is written through, even
// to a file not made yet.
class SettingsPreferencesStore final : public PreferencesStore {
public:
    // An empty path means the standard location.
    explicit SettingsPreferencesStore(const QString& path = {});

    std::optional<bool> boolValue(const std::string& key) const override;
    std::optional<std::string> stringValue(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    bool hasUnsavedChanges() const override;

    QString fileName() const { return path_; }

private:
    enum class FileState { usable, keptAside, unreadable };
    FileState load(QJsonObject& into);
    FileState keepAside(const QString& reason, QJsonObject& into);
    QJsonValue typedValue(const std::string& key, QJsonValue::Type type) const;
    void write(const std::string& key, const QJsonValue& value);  // undefined removes
    void keepUnsaved(const QString& warning);

    const QString path_;
    mutable std::mutex mutex_;
    QJsonObject values_;
    // Changes the file does not hold yet (undefined: removed), applied again
    // to what the next write reads, so that it saves them too.
    std::map<QString, QJsonValue> unsaved_;
    bool fileWritable_ = true;
    bool unsavedReported_ = false;  // since the last write that was saved
    mutable std::set<std::string> wrongTypeReported_;
};

}  // namespace ovara::qt
