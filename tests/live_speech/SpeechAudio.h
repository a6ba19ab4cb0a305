/*
 * Loads 16 kHz test speech from raw or WAV files as floats in [-1, 1), and replays samples the way
 * a capture would. sentencesWithPauses joins three sentence recordings, each read through
 * readWav16k, with quiet after each and the time each one's speech ends. captureBuffers takes such
 * samples, pads trailing silence, resamples the whole signal in one call and slices the result
 * into equal buffers. The functions share no state beyond the test-data folder path.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AudioBuffer.h"
#include "linux/soxr/SoxrAudioConverter.h"

namespace ovara::testing {

// Folder of pocketsphinx test data read by sentencesWithPauses; when its files are absent the
// readers return empty samples.
inline const std::string kSpeechTestData = "/usr/share/pocketsphinx/test/data";

// 16 kHz mono s16le samples of a raw file, as floats.
inline std::vector<float> readRaw16k(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    std::int16_t s = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(static_cast<float>(s) / 32768.0f);
    return samples;
}

// 16 kHz mono 16-bit PCM WAV samples, as floats; empty when unreadable.
inline std::vector<float> readWav16k(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    // The 12-byte RIFF header is checked only for its tag; the chunk list follows it.
    if (!in.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0) return {};
    char id[4];
    std::uint32_t size = 0;
    while (in.read(id, 4) && in.read(reinterpret_cast<char*>(&size), 4)) {
        if (std::memcmp(id, "data", 4) != 0) {
            // RIFF chunks are padded to an even length, so a chunk of size 17 is skipped by 18
            // bytes.
            in.seekg(size + (size & 1), std::ios::cur);
            continue;
        }
        // Two bytes per sample: an odd data size loses its last byte.
        std::vector<std::int16_t> pcm(size / 2);
        in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
        std::vector<float> samples(pcm.size());
        std::transform(pcm.begin(), pcm.end(), samples.begin(), [](std::int16_t s) { return s / 32768.0f; });
        return samples;
    }
    return {};
}

// The samples resampled to `rate` and cut into buffers of `frames`, followed
// by `silenceSeconds` of silence, as a capture would deliver them.
inline std::vector<PcmBufferPtr> captureBuffers(const std::vector<float>& samples16k, double rate,
                                                std::uint32_t frames = 4096, double silenceSeconds = 2.0) {
    // Converts from 16 kHz mono float to the capture rate at high quality.
    auto converter = resampling::SoxrAudioConverter::make(AudioFormat::monoFloat(16000), AudioFormat::monoFloat(rate),
                                              resampling::SoxrAudioConverter::Quality::high);
    std::vector<float> padded = samples16k;
    // With the default 2.0 seconds this appends 32000 zero samples before resampling.
    padded.resize(samples16k.size() + static_cast<std::size_t>(silenceSeconds * 16000), 0.0f);
    PcmBuffer whole(AudioFormat::monoFloat(16000), static_cast<std::uint32_t>(padded.size()));
    std::copy(padded.begin(), padded.end(), whole.data());
    whole.setFrameLength(static_cast<std::uint32_t>(padded.size()));
    // Output room is the scaled length plus 16 spare frames: 48000 samples at 48 kHz give 144000 +
    // 16.
    std::vector<float> resampled(static_cast<std::size_t>(padded.size() * rate / 16000) + 16);
    auto written = converter->convert(whole, resampled.data(), static_cast<std::uint32_t>(resampled.size()));
    // Only the frames actually written are kept; a failed conversion yields no samples and so no
    // buffers.
    resampled.resize(written.value_or(0));

    std::vector<PcmBufferPtr> buffers;
    // Only whole buffers are produced: 10000 frames at 4096 per buffer give two buffers, and the
    // last 1808 are dropped.
    for (std::size_t at = 0; at + frames <= resampled.size(); at += frames) {
        auto buffer = std::make_shared<PcmBuffer>(AudioFormat::monoFloat(rate), frames);
        std::copy(resampled.begin() + static_cast<std::ptrdiff_t>(at),
                  resampled.begin() + static_cast<std::ptrdiff_t>(at + frames), buffer->data());
        buffer->setFrameLength(frames);
        buffers.push_back(buffer);
    }
    return buffers;
}

// Three librivox sentences with `pauseSeconds` of quiet after each, and
// where each sentence's speech ends (empty when the test data is missing).
struct Sentences {
    // The sentences joined at 16 kHz, each followed by its pause.
    std::vector<float> samples;
    // Seconds from the first joined sample, one per sentence, in order.
    std::vector<double> ends;
};
inline Sentences sentencesWithPauses(double pauseSeconds = 1.2) {
    Sentences s;
    for (const char* id : {"0880", "0890", "0930"}) {
        const auto sentence = readWav16k(kSpeechTestData + "/librivox/sense_and_sensibility_01_austen_64kb-" + id + ".wav");
        // One missing file empties the whole result, so samples and ends are empty together.
        if (sentence.empty()) return {};
        // The last sample louder than a tenth of the sentence's loudest.
        float loudest = 0;
        // Peak absolute sample of this sentence, the reference for its end.
        for (float v : sentence) loudest = std::max(loudest, std::abs(v));
        // Walks back over trailing samples at or below a tenth of the peak: with a peak of 0.5,
        // the end falls after the last sample louder than 0.05.
        std::size_t end = sentence.size();
        while (end > 0 && std::abs(sentence[end - 1]) <= loudest / 10) --end;
        // Adds the samples already joined, so 40000 earlier samples and an end at 24000 give 4.0
        // seconds.
        s.ends.push_back(static_cast<double>(s.samples.size() + end) / 16000);
        s.samples.insert(s.samples.end(), sentence.begin(), sentence.end());
        // The pause follows every sentence, the last included; 1.2 seconds adds 19200 zeros.
        s.samples.resize(s.samples.size() + static_cast<std::size_t>(pauseSeconds * 16000), 0.0f);
    }
    return s;
}

inline std::string lowercase(std::string s) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace ovara::testing
