/*
 * Turns a shared PulseConnection into a microphone audio engine. inputFormat reads the default
 * source's rate, channel count and channel map, and installTap stores the tap block and its
 * format. start opens a PulseRecordStream on the source that inputFormat last found; deliver
 * splits each interleaved float block from that stream into one plane per channel and hands the
 * result to the tap. Server events and the stream's second callback reach the configuration-change
 * handler, and the public methods read and write shared fields under the connection's lock.
 */
#include "linux/pulse/PulseAudioEngine.h"

#include "runtime/Error.h"

namespace ovara::pulse {

// Codes meaning the server could not be reached or spoken to (refused, terminated, timeout,
// access, auth key, protocol, version) get a "cannot reach" message. Any other code gets a generic
// server message. A null pa_strerror falls back to "unknown error".
Error pulseError(int code) {
    const std::string reason = pa_strerror(code) ? pa_strerror(code) : "unknown error";
    switch (code) {
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_CONNECTIONTERMINATED:
        case PA_ERR_TIMEOUT:
        case PA_ERR_ACCESS:
        case PA_ERR_AUTHKEY:
        case PA_ERR_PROTOCOL:
        case PA_ERR_VERSION:
            return Error{"PulseAudio", code, "Cannot reach the sound server (" + reason + ")."};
        default: return Error{"PulseAudio", code, "Sound server error: " + reason + "."};
    }
}

// The listener captures this, so the destructor removes it before anything else.
PulseAudioEngine::PulseAudioEngine(std::shared_ptr<PulseConnection> connection) : connection_(std::move(connection)) {
    listener_ = connection_->addListener(
        [this](ServerEvent event, std::uint32_t index, const ServerDefaults&) { onServerEvent(event, index); });
}

// The listener is removed before stop so that no server event reaches a half-destroyed engine.
PulseAudioEngine::~PulseAudioEngine() {
    connection_->removeListener(listener_);
    stop();
}

void PulseAudioEngine::onServerEvent(ServerEvent event, std::uint32_t index) {
    switch (event) {
        case ServerEvent::connected:
        case ServerEvent::disconnected:
        case ServerEvent::defaultSourceChanged: configurationChange_(); break;
        case ServerEvent::sourceRemoved:
            // Only the removal of the source being recorded counts. While stopped, sourceIndex_ is
            // PA_INVALID_INDEX, so removals are ignored.
            if (index != PA_INVALID_INDEX && index == sourceIndex_) configurationChange_();
            break;
        // A change of output device does not concern the microphone.
        case ServerEvent::defaultSinkChanged: break;
    }
}

void PulseAudioEngine::setConfigurationChangeHandler(std::function<void()> handler) {
    configurationChange_.set(std::move(handler));
}

AudioFormat PulseAudioEngine::inputFormat() {
    AudioFormat none = AudioFormat::monoFloat(0);
    // A zero sample rate marks "no usable input", which is distinct from the exception thrown when
    // the server is unreachable.
    none.sampleRate = 0;
    // No server is not "no microphone": say which it is.
    if (int error = connection_->ensureReady()) throw ErrorException(pulseError(error));
    const auto defaults = connection_->defaults();
    if (!defaults || defaults->source.empty()) return none;
    const auto source = connection_->source(defaults->source);
    // A source that reports zero rate or zero channels is treated like no source.
    if (!source || source->sampleSpec.rate == 0 || source->sampleSpec.channels == 0) return none;
    // Stored under the lock because start reads them under it. For example, a 48000 Hz stereo
    // source yields AudioFormat{48000, 2, non-interleaved, float32}.
    auto held = connection_->lock();
    sourceName_ = source->name;
    sourceMap_ = source->channelMap;
    return AudioFormat{static_cast<double>(source->sampleSpec.rate), source->sampleSpec.channels, false,
                       AudioFormat::SampleType::float32};
}

void PulseAudioEngine::installTap(std::uint32_t bufferSize, const AudioFormat& format, TapBlock block) {
    auto held = connection_->lock();
    // Only one tap at a time; removeTap must come first to replace it. The format check also
    // rejects a NaN rate, because !(x > 0) holds for NaN.
    if (tap_) throw AudioEngineException("com.ovara.PulseAudioEngine", "A tap is already installed on bus 0.");
    if (bufferSize == 0 || format.channelCount == 0 || !(format.sampleRate > 0)) {
        throw AudioEngineException("com.ovara.PulseAudioEngine", "The tap format is not usable.");
    }
    tap_ = std::move(block);
    bufferSize_ = bufferSize;
    tapFormat_ = format;
    // Forced to non-interleaved because deliver produces one plane per channel.
    tapFormat_.interleaved = false;
}

void PulseAudioEngine::removeTap() {
    auto held = connection_->lock();
    tap_ = nullptr;
}

void PulseAudioEngine::start() {
    if (int error = connection_->ensureReady()) throw ErrorException(pulseError(error));
    std::string source;
    PulseRecordStream::Options options;
    {
        auto held = connection_->lock();
        // start needs an installed tap, because the stream's format comes from tapFormat_.
        if (!tap_) throw ErrorException(pulseError(PA_ERR_BADSTATE));
        // Any earlier stream is dropped before a new one is built.
        stream_.reset();
        source = sourceName_;
        options.name = kStreamName;
        // Native-endian float32 at the tap's rate and channel count, matching the float pointer
        // that deliver reads.
        options.sampleSpec = pa_sample_spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(tapFormat_.sampleRate),
                                            static_cast<std::uint8_t>(tapFormat_.channelCount)};
        options.framesPerBlock = bufferSize_;
        // The source's own layout, so the server does not remix what we record.
        if (pa_channel_map_valid(&sourceMap_) && sourceMap_.channels == tapFormat_.channelCount) {
            options.channelMap = sourceMap_;
        }
        // Not moved by the server: a new default source is a configuration change.
        options.flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        stream_ = std::make_unique<PulseRecordStream>(
            connection_, options, [this](const float* samples, std::uint32_t frames) { deliver(samples, frames); },
            [this] { configurationChange_(); });
        // On a failed connect the unconnected stream is dropped, so stream_ is null when the
        // exception leaves.
        if (int error = stream_->connect(source)) {
            stream_.reset();
            throw ErrorException(pulseError(error));
        }
    }
    // On failure the lock is taken again to drop the stream before throwing.
    if (int error = stream_->waitReady()) {
        auto held = connection_->lock();
        stream_.reset();
        throw ErrorException(pulseError(error));
    }
    auto held = connection_->lock();
    // stop may have reset stream_ between waitReady and this lock, hence the null check. The index
    // lets onServerEvent recognise this source's removal.
    sourceIndex_ = stream_ ? stream_->deviceIndex() : PA_INVALID_INDEX;
}

void PulseAudioEngine::stop() {
    auto held = connection_->lock();
    stream_.reset();
    sourceIndex_ = PA_INVALID_INDEX;
}

// With 2 channels and 3 frames, input L0 R0 L1 R1 L2 R2 becomes plane 0 = L0 L1 L2 and plane 1 =
// R0 R1 R2. Each block gets a new buffer, so the tap may keep it.
void PulseAudioEngine::deliver(const float* interleaved, std::uint32_t frames) {
    if (!tap_) return;
    const std::uint32_t channels = tapFormat_.channelCount;
    auto buffer = std::make_shared<PcmBuffer>(tapFormat_, frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t c = 0; c < channels; ++c) {
        float* plane = buffer->channel(c);
        for (std::uint32_t i = 0; i < frames; ++i) plane[i] = interleaved[i * channels + c];
    }
    tap_(std::move(buffer));
}

}  // namespace ovara::pulse
