#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace ovara {

// The user preferences store: Boolean and string values by key. A value of
// the other type under a key reads as missing.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual std::optional<bool> boolValue(const std::string& key) const = 0;
    virtual std::optional<std::string> stringValue(const std::string& key) const = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

// Keeps values in memory; the store of tests and the fallback when no file
// can be used.
class InMemoryPreferencesStore final : public PreferencesStore {
public:
    using Value = std::variant<bool, std::string>;

    std::optional<bool> boolValue(const std::string& key) const override;
    std::optional<std::string> stringValue(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

    const std::map<std::string, Value>& values() const { return values_; }
    // Counts writes per key, so tests can tell a repeated write from none.
    int writeCount(const std::string& key) const;

private:
    std::map<std::string, Value> values_;
    std::map<std::string, int> writes_;
};

}  // namespace ovara
