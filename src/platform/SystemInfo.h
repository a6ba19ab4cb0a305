#pragma once

#include <compare>
#include <optional>
#include <string_view>

#include "platform/PreferencesStore.h"

namespace ovara {

// A system version such as "26.4". Newer code paths are chosen by it.
struct SystemVersion {
    int major = 0;
    int minor = 0;

    friend constexpr auto operator<=>(const SystemVersion&, const SystemVersion&) = default;

    // "26", "26.4" or "26.4.1" (the patch is ignored); anything else is none.
    static std::optional<SystemVersion> parse(std::string_view text);
};

// The analyzer back end and speech-model preparation.
inline constexpr SystemVersion kAnalyzerSystemVersion{26, 0};
// The low-latency translation strategy and its downloads.
inline constexpr SystemVersion kLowLatencySystemVersion{26, 4};
// The version reported when nothing selects the newer paths. On Linux that
// means the classic recognizer: on the English speech sets it loses no words
// to its restart gap at pauses of a second, and its word error rate is no
// worse than the analyzer's (bench/speech_backends.cpp).
inline constexpr SystemVersion kBaselineSystemVersion{15, 0};

// Preference key that selects the newer paths on Linux, e.g. "26.4".
inline constexpr const char* kSystemVersionKey = "systemVersion";

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual SystemVersion systemVersion() const = 0;
    bool isAtLeast(SystemVersion version) const { return systemVersion() >= version; }
};

// A fixed version: tests, and the Linux app after reading its setting.
class FixedSystemInfo final : public SystemInfo {
public:
    explicit FixedSystemInfo(SystemVersion version = kBaselineSystemVersion) : version_(version) {}
    SystemVersion systemVersion() const override { return version_; }
    void setSystemVersion(SystemVersion version) { version_ = version; }

    // The version under kSystemVersionKey, else the baseline (older paths).
    static FixedSystemInfo fromPreferences(const PreferencesStore& preferences);

private:
    SystemVersion version_;
};

}  // namespace ovara
