#include "platform/PreferencesStore.h"

namespace ovara {

std::optional<bool> InMemoryPreferencesStore::boolValue(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const bool* b = std::get_if<bool>(&it->second)) return *b;
    return std::nullopt;
}

std::optional<std::string> InMemoryPreferencesStore::stringValue(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

void InMemoryPreferencesStore::setBool(const std::string& key, bool value) {
    values_[key] = value;
    ++writes_[key];
}

void InMemoryPreferencesStore::setString(const std::string& key, const std::string& value) {
    values_[key] = value;
    ++writes_[key];
}

void InMemoryPreferencesStore::remove(const std::string& key) {
    values_.erase(key);
    ++writes_[key];
}

int InMemoryPreferencesStore::writeCount(const std::string& key) const {
    auto it = writes_.find(key);
    return it == writes_.end() ? 0 : it->second;
}

}  // namespace ovara
