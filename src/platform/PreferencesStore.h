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
    // Whether a value read now may differ from what the next run reads: a
    // change that could not be saved is kept in memory only.
    virtual bool hasUnsavedChanges() const { return false; }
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

    bool hasUnsavedChanges() const override { return unsaved_; }

    const std::map<std::string, Value>& values() const { return values_; }
    // The writes that follow fail to be saved, as on a disk that cannot be
    // written, or are saved again.
    void setSavesFail(bool fail) { savesFail_ = fail; }
    // Counts writes per key, so tests can tell a repeated write from none.
    int writeCount(const std::string& key) const;

private:
    std::map<std::string, Value> values_;
    std::map<std::string, int> writes_;
    bool savesFail_ = false;
    bool unsaved_ = false;
};

// Writes stay in memory, where reads see them, until one Boolean key is
// written true: then they go to `backing`, and that key last. Onboarding's
// choices are thus saved with its completion, and a run closed before the
// end saves nothing. Not holding, it writes straight through. Main thread.
class HeldPreferencesStore final : public PreferencesStore {
public:
    HeldPreferencesStore(PreferencesStore& backing, std::string releaseKey, bool holding);

    std::optional<bool> boolValue(const std::string& key) const override;
    std::optional<std::string> stringValue(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    // The held writes, and what the backing store could not save.
    bool hasUnsavedChanges() const override { return !held_.empty() || backing_.hasUnsavedChanges(); }

    bool holding() const { return holding_; }

private:
    using Held = std::optional<std::variant<bool, std::string>>;  // nothing: removed
    void writeThrough(const std::string& key, const Held& value);

    PreferencesStore& backing_;
    const std::string releaseKey_;
    bool holding_;
    std::map<std::string, Held> held_;
};

}  // namespace ovara
