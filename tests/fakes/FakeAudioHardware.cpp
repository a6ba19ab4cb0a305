/*
 * Implements the fake hardware. Each create or query step first runs its one-shot hook without the
 * lock, then, under the mutex, returns any scripted status; otherwise it hands out an ID from one
 * counter starting at 100 and tracks the object. Destroy and stop calls have no script or hook and
 * return -50 for unknown IDs. Tests read live counts and recorded descriptions, and push I/O
 * cycles to the running proc's queue.
 */
#include "fakes/FakeAudioHardware.h"

#include <memory>

namespace ovara::fakes {

FakeAudioHardware::FakeAudioHardware() : tapFormat_(interleavedFloat(2)) {}

StreamDescription FakeAudioHardware::interleavedFloat(std::uint32_t channels, double rate) {
    // In this interleaved form the fourth field is channels × 4 bytes, 8 for two channels; the
    // non-interleaved form below uses 4, one channel per buffer.
    return StreamDescription{rate, true, false, channels * 4, channels, 32};
}

StreamDescription FakeAudioHardware::nonInterleavedFloat(std::uint32_t channels, double rate) {
    return StreamDescription{rate, true, true, 4, channels, 32};
}

void FakeAudioHardware::failAt(Step step, AudioStatus status) {
    std::lock_guard lock(mutex_);
    failures_[step] = status;
}

void FakeAudioHardware::setTapFormat(const StreamDescription& format) {
    std::lock_guard lock(mutex_);
    tapFormat_ = format;
}

void FakeAudioHardware::duringStep(Step step, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    hooks_[step] = std::move(action);
}

void FakeAudioHardware::runHook(Step step) {
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        auto found = hooks_.find(step);
        if (found == hooks_.end()) return;
        // The hook is moved out and erased under the lock, then run without it, so it fires once
        // and can call back into the fake, for example failAt or liveTaps, without deadlocking.
        action = std::move(found->second);
        hooks_.erase(found);
    }
    action();
}

AudioStatus FakeAudioHardware::scripted(Step step) const {
    auto found = failures_.find(step);
    // Called with mutex_ held. Zero means no scripted failure, and a scripted status of 0 acts the
    // same as none.
    return found == failures_.end() ? 0 : found->second;
}

std::size_t FakeAudioHardware::liveTaps() const {
    std::lock_guard lock(mutex_);
    return taps_.size();
}
std::size_t FakeAudioHardware::liveDevices() const {
    std::lock_guard lock(mutex_);
    return devices_.size();
}
std::size_t FakeAudioHardware::liveIOProcs() const {
    std::lock_guard lock(mutex_);
    return procs_.size();
}
bool FakeAudioHardware::deviceRunning() const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, proc] : procs_)
        if (proc.running) return true;
    return false;
}
std::vector<AggregateDeviceDescription> FakeAudioHardware::createdDevices() const {
    std::lock_guard lock(mutex_);
    return createdDevices_;
}
std::vector<ProcessTapDescription> FakeAudioHardware::createdTaps() const {
    std::lock_guard lock(mutex_);
    return createdTaps_;
}

bool FakeAudioHardware::cycle(std::vector<std::optional<std::vector<float>>> planes, std::uint32_t channelsPerPlane) {
    std::lock_guard lock(mutex_);
    // Only the first running proc in ID order gets the cycle, since the loop returns after it;
    // planes are moved into shared data for that one proc.
    for (auto& [id, proc] : procs_) {
        if (!proc.running) continue;
        auto data = std::make_shared<std::vector<std::optional<std::vector<float>>>>(std::move(planes));
        // The block and the data are captured by value, so the queued task still has its samples
        // after this call returns and the lock is gone.
        proc.queue->execute([block = proc.block, data, channelsPerPlane] {
            AudioBufferList list;
            for (const auto& plane : *data) {
                AudioBufferRef ref;
                ref.numberChannels = channelsPerPlane;
                if (plane) {
                    ref.dataByteSize = static_cast<std::uint32_t>(plane->size() * sizeof(float));
                    ref.data = plane->data();
                } else {
                    // A missing plane gets no data pointer but the first plane's byte size, or 0
                    // when it is itself first.
                    ref.dataByteSize = list.empty() ? 0 : list.front().dataByteSize;
                }
                list.push_back(ref);
            }
            block(list);
        });
        return true;
    }
    return false;
}

bool FakeAudioHardware::cycleInterleaved(std::uint32_t frames, const std::vector<float>& values) {
    std::vector<float> samples(static_cast<std::size_t>(frames) * values.size());
    // Repeats the value pattern per frame: 3 frames with values {a, b} give a b a b a b, one plane
    // of 2 channels.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = values[i % values.size()];
    return cycle({std::move(samples)}, static_cast<std::uint32_t>(values.size()));
}

AudioStatus FakeAudioHardware::createProcessTap(const ProcessTapDescription& description, AudioObjectID& tap) {
    runHook(Step::createTap);
    std::lock_guard lock(mutex_);
    // The description is recorded before the scripted status, so createdTaps also lists attempts
    // that failed.
    createdTaps_.push_back(description);
    if (auto status = scripted(Step::createTap)) return status;
    tap = nextID_++;
    taps_.insert(tap);
    return 0;
}

AudioStatus FakeAudioHardware::destroyProcessTap(AudioObjectID tap) {
    std::lock_guard lock(mutex_);
    // An unknown or already destroyed tap gives -50.
    return taps_.erase(tap) ? 0 : -50;
}

AudioStatus FakeAudioHardware::tapStreamFormat(AudioObjectID tap, StreamDescription& format) {
    runHook(Step::tapFormat);
    std::lock_guard lock(mutex_);
    if (auto status = scripted(Step::tapFormat)) return status;
    // A scripted status wins over the unknown-tap check.
    if (!taps_.count(tap)) return -50;
    format = tapFormat_;
    return 0;
}

AudioStatus FakeAudioHardware::defaultOutputDevice(AudioObjectID& device) {
    runHook(Step::defaultOutput);
    std::lock_guard lock(mutex_);
    if (auto status = scripted(Step::defaultOutput)) return status;
    device = kOutputDevice;
    return 0;
}

AudioStatus FakeAudioHardware::deviceUID(AudioObjectID device, std::string& uid) {
    runHook(Step::deviceUID);
    std::lock_guard lock(mutex_);
    if (auto status = scripted(Step::deviceUID)) return status;
    if (device != kOutputDevice) return -50;
    uid = kOutputUID;
    return 0;
}

AudioStatus FakeAudioHardware::createAggregateDevice(const AggregateDeviceDescription& description,
                                                     AudioObjectID& device) {
    runHook(Step::createAggregate);
    std::lock_guard lock(mutex_);
    // As with taps, failed attempts are recorded as well.
    createdDevices_.push_back(description);
    if (auto status = scripted(Step::createAggregate)) return status;
    device = nextID_++;
    devices_.insert(device);
    return 0;
}

AudioStatus FakeAudioHardware::destroyAggregateDevice(AudioObjectID device) {
    std::lock_guard lock(mutex_);
    return devices_.erase(device) ? 0 : -50;
}

AudioStatus FakeAudioHardware::createIOProc(AudioObjectID device, Executor& queue, IOBlock block,
                                            AudioIOProcID& proc) {
    runHook(Step::createIOProc);
    std::lock_guard lock(mutex_);
    if (auto status = scripted(Step::createIOProc)) return status;
    if (!devices_.count(device)) return -50;
    proc = nextID_++;
    // Only a pointer to the queue is kept, so the executor must outlive the proc; new procs start
    // stopped.
    procs_[proc] = Proc{device, &queue, std::move(block), false};
    return 0;
}

// Only the proc ID is used; the device argument is ignored here and in start and stop.
AudioStatus FakeAudioHardware::destroyIOProc(AudioObjectID, AudioIOProcID proc) {
    std::lock_guard lock(mutex_);
    return procs_.erase(proc) ? 0 : -50;
}

AudioStatus FakeAudioHardware::startDevice(AudioObjectID, AudioIOProcID proc) {
    runHook(Step::startDevice);
    std::lock_guard lock(mutex_);
    if (auto status = scripted(Step::startDevice)) return status;
    auto found = procs_.find(proc);
    if (found == procs_.end()) return -50;
    // A running proc is what cycle() and deviceRunning() look for; stopDevice clears the flag.
    found->second.running = true;
    return 0;
}

AudioStatus FakeAudioHardware::stopDevice(AudioObjectID, AudioIOProcID proc) {
    std::lock_guard lock(mutex_);
    auto found = procs_.find(proc);
    if (found == procs_.end()) return -50;
    found->second.running = false;
    return 0;
}

}  // namespace ovara::fakes
