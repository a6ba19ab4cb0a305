#pragma once

#include <QSettings>
#include <QString>
#include <memory>

#include "platform/PreferencesStore.h"

namespace ovara::qt {

// Preferences in a JSON file under the XDG config directory
// (~/.config/Ovara/Ovara.json), read and written through QSettings. JSON keeps
// Booleans and strings apart, so a value of the other type reads as missing.
// A file that cannot be parsed is kept beside the new one as
// "<name>.corrupt" and the defaults are used.
class SettingsPreferencesStore final : public PreferencesStore {
public:
    // An empty path means the standard location.
    explicit SettingsPreferencesStore(const QString& path = {});
    ~SettingsPreferencesStore() override;

    std::optional<bool> boolValue(const std::string& key) const override;
    std::optional<std::string> stringValue(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

    QString fileName() const;
    void sync();

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace ovara::qt
