#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/pulse/PulseConnection.h"

namespace ovara::pulse {

// A record stream that hands out its audio in blocks of a fixed number of
// interleaved float frames, whatever chunk sizes the server delivers.
// Every method takes the main loop's lock itself; the handlers run on the
// main loop's thread with the lock held.
class PulseRecordStream {
public:
    using BlockHandler = std::function<void(const float* interleaved, std::uint32_t frames)>;
    using FailureHandler = std::function<void()>;

    struct Options {
        std::string name;                      // PA_PROP_MEDIA_NAME
        std::vector<std::pair<std::string, std::string>> properties;
        pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32NE, 48000, 2};
        // The layout asked of the server, which remixes to it; none = libpulse's
        // default for the channel count.
        std::optional<pa_channel_map> channelMap;
        std::uint32_t framesPerBlock = 4096;
        pa_stream_flags_t flags = PA_STREAM_ADJUST_LATENCY;
    };

    PulseRecordStream(std::shared_ptr<PulseConnection> connection, Options options, BlockHandler onBlock,
                      FailureHandler onFailure);
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // Starts connecting to `source`; lock held by the caller or not. 0 or a PA_ERR_* code.
    int connect(const std::string& source);
    // Any thread but the main loop's: waits until the stream is ready or failed.
    int waitReady(Duration timeout = PulseConnection::kDefaultTimeout);
    void setCorked(bool corked);
    // Disconnects; no handler runs after it returns.
    void close();
    std::uint32_t deviceIndex() const;
    bool isReady() const;

private:
    static void onState(pa_stream* s, void* self);
    static void onRead(pa_stream* s, std::size_t bytes, void* self);
    void append(const float* samples, std::size_t count);
    void appendSilence(std::size_t count);

    std::shared_ptr<PulseConnection> connection_;
    Options options_;
    BlockHandler onBlock_;
    FailureHandler onFailure_;
    StreamPtr stream_;
    std::vector<float> block_;
    std::size_t filled_ = 0;
    bool wasReady_ = false;
    bool closed_ = false;
    std::atomic<bool> toldPeekFailure_{false};
};

}  // namespace ovara::pulse
