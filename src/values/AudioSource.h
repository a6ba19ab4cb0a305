#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ovara {

// Which audio a session captures. Never saved; every run starts with both.
enum class AudioSource { mic, system, both };

namespace audio_source {
inline constexpr std::array<AudioSource, 3> kAllCases{AudioSource::mic, AudioSource::system, AudioSource::both};

constexpr std::string_view rawValue(AudioSource s) {
    switch (s) {
        case AudioSource::mic: return "Mic";
        case AudioSource::system: return "System";
        case AudioSource::both: return "Both";
    }
    return "Both";
}

constexpr std::optional<AudioSource> fromRawValue(std::string_view raw) {
    for (auto s : kAllCases) {
        if (rawValue(s) == raw) return s;
    }
    return std::nullopt;
}
}  // namespace audio_source

// The state of the caption pill; written only by the session state.
enum class PillState { collapsed, listening, translating };

}  // namespace ovara
