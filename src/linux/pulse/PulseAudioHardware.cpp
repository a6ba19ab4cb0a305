/*
 * Implements process taps, aggregate devices and I/O procs on a shared PulseConnection. Taps,
 * devices, output-device ids and procs all draw ids from one counter, nextID_. A tap remembers the
 * default sink's monitor source, with the sink's rate and two channels. createAggregateDevice
 * opens a PulseRecordStream on that monitor, corked until its device runs; createIOProc attaches a
 * block and an executor, and start and stop uncork and cork the stream. Each block from the stream
 * goes through cycle, which copies the samples and runs the I/O block on the executor. A new
 * default sink or a reconnected server rebuilds every device's stream on the new monitor.
 */
#include "linux/pulse/PulseAudioHardware.h"

#include <string>
#include <vector>

#include "runtime/Log.h"

namespace ovara::pulse {

// The event index is not needed here; only the event and the current defaults are passed on.
PulseAudioHardware::PulseAudioHardware(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection)) {
    listener_ = connection_->addListener(
        [this](ServerEvent event, std::uint32_t, const ServerDefaults& defaults) { onServerEvent(event, defaults); });
}

// The pending sink lookup is cancelled under the lock so that its callback, which dereferences
// this, cannot run afterwards.
PulseAudioHardware::~PulseAudioHardware() {
    connection_->removeListener(listener_);
    auto held = connection_->lock();
    if (reconnectOp_) pa_operation_cancel(reconnectOp_.get());
    reconnectOp_.reset();
    devices_.clear();
}

// Each step maps to a status: server not ready gives ensureReady's code, no defaults gives
// lastError, no default sink or an unknown sink gives PA_ERR_NOENTITY, and a sink without a
// monitor gives PA_ERR_NOTSUPPORTED.
AudioStatus PulseAudioHardware::createProcessTap(const ProcessTapDescription& description, AudioObjectID& tap) {
    if (int error = connection_->ensureReady()) return error;
    const auto defaults = connection_->defaults();
    if (!defaults) return connection_->lastError();
    if (defaults->sink.empty()) return PA_ERR_NOENTITY;
    const auto sink = connection_->sink(defaults->sink);
    if (!sink) return PA_ERR_NOENTITY;
    if (sink->monitorSource.empty()) return PA_ERR_NOTSUPPORTED;
    auto held = connection_->lock();
    tap = nextID_++;
    // A stereo mix whatever the sink's layout: the server folds a 5.1 centre
    // channel (film dialogue) into both sides, where the mixdown finds it.
    pa_sample_spec spec = sink->sampleSpec;
    spec.channels = kTapChannels;
    // The description's uuid is what createAggregateDevice later matches against.
    taps_[tap] = Tap{description.uuid, sink->monitorSource, spec};
    return 0;
}

AudioStatus PulseAudioHardware::destroyProcessTap(AudioObjectID tap) {
    auto held = connection_->lock();
    // erase returns how many entries it removed: 1 becomes status 0, and 0 becomes
    // PA_ERR_NOENTITY.
    return taps_.erase(tap) ? 0 : PA_ERR_NOENTITY;
}

AudioStatus PulseAudioHardware::tapStreamFormat(AudioObjectID tap, StreamDescription& format) {
    auto held = connection_->lock();
    auto found = taps_.find(tap);
    if (found == taps_.end()) return PA_ERR_NOENTITY;
    const auto channels = found->second.spec.channels;
    // Requested as float32 whatever the monitor's own sample type.
    format = StreamDescription{static_cast<double>(found->second.spec.rate), true, false, channels * 4u, channels, 32};
    return 0;
}

// The same sink name always gets the same id. A new name gets a fresh id, which deviceUID resolves
// back to the name. Ids are never reused.
AudioStatus PulseAudioHardware::defaultOutputDevice(AudioObjectID& device) {
    const auto defaults = connection_->defaults();
    if (!defaults) return connection_->lastError();
    if (defaults->sink.empty()) return PA_ERR_NOENTITY;
    auto held = connection_->lock();
    for (const auto& [id, name] : sinkNames_) {
        if (name == defaults->sink) {
            device = id;
            return 0;
        }
    }
    device = nextID_++;
    sinkNames_[device] = defaults->sink;
    return 0;
}

AudioStatus PulseAudioHardware::deviceUID(AudioObjectID device, std::string& uid) {
    auto held = connection_->lock();
    auto found = sinkNames_.find(device);
    if (found == sinkNames_.end()) return PA_ERR_NOENTITY;
    uid = found->second;
    return 0;
}

// Called with the lock held. The channel map is always stereo, matching kTapChannels. The callback
// captures the id rather than the Device, so cycle looks the device up on every block and skips
// one that has gone.
std::unique_ptr<PulseRecordStream> PulseAudioHardware::makeStream(AudioObjectID id, const Device& device) {
    PulseRecordStream::Options options;
    options.name = device.name;
    options.properties = {{kUIDProperty, device.uid}};
    options.sampleSpec = device.spec;
    pa_channel_map stereo;
    options.channelMap = *pa_channel_map_init_stereo(&stereo);
    options.framesPerBlock = kFramesPerCycle;
    // Not moved by the server when the default sink changes: we reconnect to the new sink's monitor.
    options.flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                   (device.running ? 0 : PA_STREAM_START_CORKED));
    return std::make_unique<PulseRecordStream>(
        connection_, options, [this, id](const float* samples, std::uint32_t frames) { cycle(id, samples, frames); },
        nullptr);
}

AudioStatus PulseAudioHardware::createAggregateDevice(const AggregateDeviceDescription& description,
                                                      AudioObjectID& device) {
    PulseRecordStream* stream = nullptr;
    AudioObjectID id = 0;
    {
        auto held = connection_->lock();
        const Tap* tap = nullptr;
        // Only the description's first tap uid is matched. With no taps there is no match; with
        // several matching taps, the last one in id order wins.
        for (const auto& [tapID, candidate] : taps_) {
            if (!description.taps.empty() && candidate.uuid == description.taps.front().uid) tap = &candidate;
        }
        if (!tap) return PA_ERR_NOENTITY;
        auto created = std::make_unique<Device>();
        created->name = description.name;
        created->uid = description.uid;
        // Float32 whatever the monitor's own sample type; the rate and channels come from the tap.
        created->spec = pa_sample_spec{PA_SAMPLE_FLOAT32NE, tap->spec.rate, tap->spec.channels};
        id = nextID_++;
        created->stream = makeStream(id, *created);
        // On failure, created goes out of scope and destroys its stream. The consumed id is not
        // handed out again.
        if (int error = created->stream->connect(tap->monitorSource)) return error;
        // A raw pointer is kept so that waitReady can run after the lock's scope ends; devices_
        // owns the stream.
        stream = created->stream.get();
        devices_[id] = std::move(created);
    }
    // A stream that never becomes ready takes its device with it.
    if (int error = stream->waitReady()) {
        auto held = connection_->lock();
        devices_.erase(id);
        return error;
    }
    device = id;
    return 0;
}

AudioStatus PulseAudioHardware::destroyAggregateDevice(AudioObjectID device) {
    // gone is declared before held, so the emptied Device is destroyed after the lock has been
    // released.
    std::unique_ptr<Device> gone;
    auto held = connection_->lock();
    auto found = devices_.find(device);
    if (found == devices_.end()) return PA_ERR_NOENTITY;
    gone = std::move(found->second);
    devices_.erase(found);
    gone->stream.reset();
    return 0;
}

// Each device has at most one proc; a second attempt returns PA_ERR_EXIST. The executor is kept by
// address, so it must outlive the proc. The new proc id is written both to the device and to the
// caller.
AudioStatus PulseAudioHardware::createIOProc(AudioObjectID device, Executor& queue, IOBlock block,
                                             AudioIOProcID& proc) {
    auto held = connection_->lock();
    auto found = devices_.find(device);
    if (found == devices_.end()) return PA_ERR_NOENTITY;
    if (found->second->block) return PA_ERR_EXIST;
    found->second->queue = &queue;
    found->second->block = std::move(block);
    found->second->proc = proc = nextID_++;
    return 0;
}

// The caller holds the lock.
PulseAudioHardware::Device* PulseAudioHardware::deviceWithProc(AudioObjectID device, AudioIOProcID proc) {
    auto found = devices_.find(device);
    return found == devices_.end() || found->second->proc != proc ? nullptr : found->second.get();
}

// Clearing the block and the proc lets createIOProc attach a new one. running = false makes cycle
// drop further blocks.
AudioStatus PulseAudioHardware::destroyIOProc(AudioObjectID device, AudioIOProcID proc) {
    auto held = connection_->lock();
    Device* d = deviceWithProc(device, proc);
    if (!d) return PA_ERR_NOENTITY;
    d->running = false;
    d->block = nullptr;
    d->queue = nullptr;
    d->proc = 0;
    return 0;
}

AudioStatus PulseAudioHardware::startDevice(AudioObjectID device, AudioIOProcID proc) {
    auto held = connection_->lock();
    Device* d = deviceWithProc(device, proc);
    if (!d) return PA_ERR_NOENTITY;
    // A stream that is missing or not ready reports the connection's last error, which falls back
    // to PA_ERR_CONNECTIONREFUSED.
    if (!d->stream || !d->stream->isReady()) return connection_->lastError();
    d->running = true;
    d->stream->setCorked(false);
    return 0;
}

AudioStatus PulseAudioHardware::stopDevice(AudioObjectID device, AudioIOProcID proc) {
    auto held = connection_->lock();
    Device* d = deviceWithProc(device, proc);
    if (!d) return PA_ERR_NOENTITY;
    d->running = false;
    if (d->stream) d->stream->setCorked(true);
    return 0;
}

// The device is looked up by id for each block, so blocks for a destroyed device, or for one
// without a running proc, are dropped.
void PulseAudioHardware::cycle(AudioObjectID id, const float* interleaved, std::uint32_t frames) {
    auto found = devices_.find(id);
    if (found == devices_.end()) return;
    Device& device = *found->second;
    if (!device.running || !device.block || !device.queue) return;
    // The block's data is only valid now; the I/O block runs later on its queue.
    const std::uint32_t channels = device.spec.channels;
    // For example, 4096 stereo frames copy 8192 floats, and the buffer reports 32768 bytes.
    auto samples = std::make_shared<std::vector<float>>(interleaved, interleaved + static_cast<std::size_t>(frames) * channels);
    // The block and the samples are captured by value, so a later destroyIOProc or the stream's
    // next block cannot change a run that is already queued.
    device.queue->execute([block = device.block, samples, channels] {
        const AudioBufferList list{AudioBufferRef{channels, static_cast<std::uint32_t>(samples->size() * sizeof(float)),
                                                  samples->data()}};
        block(list);
    });
}

void PulseAudioHardware::onServerEvent(ServerEvent event, const ServerDefaults& defaults) {
    // connected also covers the server returning after an outage, when the devices' old streams
    // are dead.
    if (event == ServerEvent::defaultSinkChanged || event == ServerEvent::connected) reconnectLocked(defaults.sink);
}

// Runs from the connection's listener under the lock. With no devices or no default sink there is
// nothing to do. With no ready context it returns, and the next connected event tries again.
void PulseAudioHardware::reconnectLocked(const std::string& sink) {
    if (devices_.empty() || sink.empty()) return;
    pa_context* context = connection_->readyContext();
    if (!context) return;
    // On the main loop's thread: ask for the sink's monitor and reconnect when it answers.
    if (reconnectOp_) pa_operation_cancel(reconnectOp_.get());
    reconnectOp_.reset(pa_context_get_sink_info_by_name(
        context, sink.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            // The end-of-list call and a sink without a monitor change nothing.
            if (eol || !info || !info->monitor_source_name) return;
            auto* self = static_cast<PulseAudioHardware*>(userdata);
            for (auto& [id, device] : self->devices_) {
                // Assigning the new stream destroys the old one. The new stream keeps the device's
                // spec and is corked unless the device runs. On a failed connect the device keeps
                // the unconnected stream until the next sink change or reconnection.
                device->stream = self->makeStream(id, *device);
                if (int error = device->stream->connect(info->monitor_source_name)) {
                    log::warning(log::Category::audio, std::string("system audio: cannot record from ") +
                                                           info->monitor_source_name + " (" + pa_strerror(error) +
                                                           "); waiting for the next output change");
                }
            }
        },
        this));
}

}  // namespace ovara::pulse
