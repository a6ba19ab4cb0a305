/*
 * Wraps one libpulse record stream so that audio arrives as fixed-size blocks of interleaved
 * floats. connect builds the stream on the connection's ready context and registers onState and
 * onRead with this object as userdata, and waitReady then holds a thread other than the main
 * loop's until the stream leaves the creating state. onRead drains every readable chunk into
 * block_ through append or appendSilence, which call the block handler each time the buffer fills,
 * so one block can span several chunks and one chunk can yield several blocks. close marks the
 * stream closed and releases it under the lock.
 */
#include "linux/pulse/PulseRecordStream.h"

#include <algorithm>
#include <cstring>

#include "runtime/Log.h"

namespace ovara::pulse {

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseConnection> connection, Options options,
                                     BlockHandler onBlock, FailureHandler onFailure)
    : connection_(std::move(connection)),
      options_(std::move(options)),
      onBlock_(std::move(onBlock)),
      onFailure_(std::move(onFailure)),
      block_(static_cast<std::size_t>(options_.framesPerBlock) * options_.sampleSpec.channels) {}

PulseRecordStream::~PulseRecordStream() { close(); }

int PulseRecordStream::connect(const std::string& source) {
    auto held = connection_->lock();
    pa_context* context = connection_->readyContext();
    // Without a ready context there is nothing to attach to; lastError gives the context's error,
    // or connection refused when there is none.
    if (!context) return connection_->lastError();
    ProplistPtr props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_MEDIA_NAME, options_.name.c_str());
    for (const auto& [key, value] : options_.properties) pa_proplist_sets(props.get(), key.c_str(), value.c_str());
    // An absent channel map passes null, so libpulse picks its default layout for the channel
    // count.
    const pa_channel_map* map = options_.channelMap ? &*options_.channelMap : nullptr;
    // Resetting replaces any earlier stream, whose deleter clears its callbacks and disconnects it
    // first.
    stream_.reset(pa_stream_new_with_proplist(context, options_.name.c_str(), &options_.sampleSpec, map, props.get()));
    if (!stream_) return pa_context_errno(context);
    pa_stream_set_state_callback(stream_.get(), &PulseRecordStream::onState, this);
    pa_stream_set_read_callback(stream_.get(), &PulseRecordStream::onRead, this);
    // One block per fragment keeps wake-ups to what a block needs.
    pa_buffer_attr attr;
    // Filling with 0xff sets every field to (uint32_t)-1, which libpulse reads as "server's
    // choice"; only fragsize is then set.
    std::memset(&attr, 0xff, sizeof attr);
    // One block in bytes: with the defaults, 8192 floats × 4 bytes = 32768.
    attr.fragsize = static_cast<std::uint32_t>(block_.size() * sizeof(float));
    // Reset for each connection, so a partly filled block from an earlier stream is not mixed into
    // the new one.
    filled_ = 0;
    wasReady_ = false;
    closed_ = false;
    // An empty source name passes null, which lets the server pick its default source.
    if (pa_stream_connect_record(stream_.get(), source.empty() ? nullptr : source.c_str(), &attr, options_.flags) < 0) {
        const int error = pa_context_errno(context);
        stream_.reset();
        // A zero errno still yields a nonzero code, so a failed connect is never read as success.
        return error ? error : PA_ERR_UNKNOWN;
    }
    return 0;
}

int PulseRecordStream::waitReady(Duration timeout) {
    auto held = connection_->lock();
    if (!stream_) return connection_->lastError();
    connection_->waitLocked(
        [this] { return !stream_ || pa_stream_get_state(stream_.get()) != PA_STREAM_CREATING; }, timeout);
    if (stream_ && pa_stream_get_state(stream_.get()) == PA_STREAM_READY) return 0;
    pa_context* context = connection_->readyContext();
    const int error = context ? pa_context_errno(context) : 0;
    // A stream still creating when the timeout passes, with no context error to report, gives
    // PA_ERR_TIMEOUT.
    return error ? error : PA_ERR_TIMEOUT;
}

void PulseRecordStream::setCorked(bool corked) {
    auto held = connection_->lock();
    if (!stream_ || pa_stream_get_state(stream_.get()) != PA_STREAM_READY) return;
    // No completion callback is given: the operation is released at once and its outcome is not
    // awaited.
    if (pa_operation* op = pa_stream_cork(stream_.get(), corked ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
}

void PulseRecordStream::close() {
    auto held = connection_->lock();
    // onRead checks closed_ after each chunk, so a block handler that closes the stream ends the
    // draining loop.
    closed_ = true;
    stream_.reset();
}

std::uint32_t PulseRecordStream::deviceIndex() const {
    auto held = connection_->lock();
    return stream_ && pa_stream_get_state(stream_.get()) == PA_STREAM_READY ? pa_stream_get_device_index(stream_.get())
                                                                            : PA_INVALID_INDEX;
}

bool PulseRecordStream::isReady() const {
    auto held = connection_->lock();
    return stream_ && pa_stream_get_state(stream_.get()) == PA_STREAM_READY;
}

void PulseRecordStream::onState(pa_stream* s, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    const auto state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY) self->wasReady_ = true;
    // A failure after close is expected teardown and is not logged.
    if (state == PA_STREAM_FAILED && !self->closed_) {
        pa_context* context = pa_stream_get_context(s);
        log::warning(log::Category::audio, "record stream " + self->options_.name + " failed: " +
                                               pa_strerror(context ? pa_context_errno(context) : PA_ERR_UNKNOWN));
    }
    // Both failed and terminated count as loss of the stream for the owner, unless close was
    // already called.
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !self->closed_ && self->onFailure_) {
        self->onFailure_();
    }
    self->connection_->signal();
}

void PulseRecordStream::onRead(pa_stream* s, std::size_t, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    // Chunks come in any size: take everything readable now.
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0) {
            log::warnOnce(self->toldPeekFailure_, log::Category::audio,
                          "record stream " + self->options_.name + ": reading from the server failed");
            return;
        }
        // A zero-length peek means nothing to consume, so nothing is dropped.
        if (bytes == 0) return;
        const std::size_t samples = bytes / sizeof(float);
        if (data) {
            self->append(static_cast<const float*>(data), samples);
        } else {
            self->appendSilence(samples);  // a hole in the stream
        }
        // Dropping releases the fragment just consumed; the next peek returns the following one.
        pa_stream_drop(s);
        if (self->closed_) return;
    }
}

// Copies into the block until it is full, hands it over and starts again: with 8192 samples per
// block, 8000 filled and a 500-sample chunk, 192 complete the block, which is delivered, and the
// remaining 308 begin the next one.
void PulseRecordStream::append(const float* samples, std::size_t count) {
    while (count > 0) {
        const std::size_t take = std::min(count, block_.size() - filled_);
        std::memcpy(block_.data() + filled_, samples, take * sizeof(float));
        filled_ += take;
        samples += take;
        count -= take;
        if (filled_ == block_.size()) {
            filled_ = 0;
            // filled_ is reset before the handler runs; the handler gets frames, not samples, and
            // the same buffer is refilled after it returns.
            if (onBlock_) onBlock_(block_.data(), options_.framesPerBlock);
        }
    }
}

// Fills like append but with zeros, so a hole in the stream keeps the blocks at their regular
// spacing.
void PulseRecordStream::appendSilence(std::size_t count) {
    while (count > 0) {
        const std::size_t take = std::min(count, block_.size() - filled_);
        std::fill(block_.begin() + static_cast<long>(filled_), block_.begin() + static_cast<long>(filled_ + take), 0.0f);
        filled_ += take;
        count -= take;
        if (filled_ == block_.size()) {
            filled_ = 0;
            if (onBlock_) onBlock_(block_.data(), options_.framesPerBlock);
        }
    }
}

}  // namespace ovara::pulse
