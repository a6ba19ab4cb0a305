/*
 * Two preference stores. The in-memory one counts writes per key and can act as if saves fail. The
 * held one keeps every write in held_ until true is written to its release key, then passes the
 * held writes and every later one to the backing store. Reads see held values first.
 */
#include "platform/PreferencesStore.h"

#include <utility>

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
    // A write leaves the store unsaved exactly when saves are set to fail.
    unsaved_ = savesFail_;
}

void InMemoryPreferencesStore::setString(const std::string& key, const std::string& value) {
    values_[key] = value;
    ++writes_[key];
    unsaved_ = savesFail_;
}

void InMemoryPreferencesStore::remove(const std::string& key) {
    values_.erase(key);
    // Removing counts as a write even when the key was absent.
    ++writes_[key];
    unsaved_ = savesFail_;
}

int InMemoryPreferencesStore::writeCount(const std::string& key) const {
    auto it = writes_.find(key);
    return it == writes_.end() ? 0 : it->second;
}

HeldPreferencesStore::HeldPreferencesStore(PreferencesStore& backing, std::string releaseKey, bool holding)
    : backing_(backing), releaseKey_(std::move(releaseKey)), holding_(holding) {}

std::optional<bool> HeldPreferencesStore::boolValue(const std::string& key) const {
    auto it = held_.find(key);
    if (it == held_.end()) return backing_.boolValue(key);
    // A key removed while holding reads as absent without asking the backing store; a held value
    // of the other type also reads as absent.
    if (!it->second) return std::nullopt;
    if (const bool* b = std::get_if<bool>(&*it->second)) return *b;
    return std::nullopt;
}

std::optional<std::string> HeldPreferencesStore::stringValue(const std::string& key) const {
    auto it = held_.find(key);
    if (it == held_.end()) return backing_.stringValue(key);
    if (!it->second) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&*it->second)) return *s;
    return std::nullopt;
}

void HeldPreferencesStore::setBool(const std::string& key, bool value) {
    // Only writing true to the release key releases; false is held like any other value. With a
    // string "x" held for "a" and a removal of "b", the release writes a and removes b in the
    // backing store, then writes the key's true.
    if (holding_ && key == releaseKey_ && value) {
        holding_ = false;
        held_.erase(releaseKey_);  // superseded by this write
        for (const auto& [heldKey, heldValue] : std::exchange(held_, {})) writeThrough(heldKey, heldValue);
    }
    if (holding_) held_[key] = value;
    else backing_.setBool(key, value);
}

void HeldPreferencesStore::setString(const std::string& key, const std::string& value) {
    if (holding_) held_[key] = value;
    else backing_.setString(key, value);
}

void HeldPreferencesStore::remove(const std::string& key) {
    if (holding_) held_[key] = std::nullopt;
    else backing_.remove(key);
}

void HeldPreferencesStore::writeThrough(const std::string& key, const Held& value) {
    if (!value) return backing_.remove(key);
    if (const bool* b = std::get_if<bool>(&*value)) return backing_.setBool(key, *b);
    backing_.setString(key, std::get<std::string>(*value));
}

}  // namespace ovara
