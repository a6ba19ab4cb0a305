#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AudioBuffer.h"
#include "linux/soxr/SoxrAudioConverter.h"

namespace ovara::testing {

inline const std::string kSpeechTestData = "/usr/share/pocketsphinx/test/data";

// 16 kHz mono s16le samples of a raw file, as floats.
inline std::vector<float> readRaw16k(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    std::int16_t s = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(static_cast<float>(s) / 32768.0f);
    return samples;
}

// The samples resampled to `rate` and cut into buffers of `frames`, followed
// by `silenceSeconds` of silence, as a capture would deliver them.
inline std::vector<PcmBufferPtr> captureBuffers(const std::vector<float>& samples16k, double rate,
                                                std::uint32_t frames = 4096, double silenceSeconds = 2.0) {
    auto converter = resampling::SoxrAudioConverter::make(AudioFormat::monoFloat(16000), AudioFormat::monoFloat(rate),
                                              resampling::SoxrAudioConverter::Quality::high);
    std::vector<float> padded = samples16k;
    padded.resize(samples16k.size() + static_cast<std::size_t>(silenceSeconds * 16000), 0.0f);
    PcmBuffer whole(AudioFormat::monoFloat(16000), static_cast<std::uint32_t>(padded.size()));
    std::copy(padded.begin(), padded.end(), whole.data());
    whole.setFrameLength(static_cast<std::uint32_t>(padded.size()));
    std::vector<float> resampled(static_cast<std::size_t>(padded.size() * rate / 16000) + 16);
    auto written = converter->convert(whole, resampled.data(), static_cast<std::uint32_t>(resampled.size()));
    resampled.resize(written.value_or(0));

    std::vector<PcmBufferPtr> buffers;
    for (std::size_t at = 0; at + frames <= resampled.size(); at += frames) {
        auto buffer = std::make_shared<PcmBuffer>(AudioFormat::monoFloat(rate), frames);
        std::copy(resampled.begin() + static_cast<std::ptrdiff_t>(at),
                  resampled.begin() + static_cast<std::ptrdiff_t>(at + frames), buffer->data());
        buffer->setFrameLength(frames);
        buffers.push_back(buffer);
    }
    return buffers;
}

inline std::string lowercase(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace ovara::testing
