/*
 * Captures system audio with a process tap attached to a private aggregate device over the default
 * output, then runs an I/O block on queue_ that mixes each cycle to mono and passes it to
 * callbackQueue_ for delivery. start() holds lifecycle_ while acquireAndStart() creates the tap,
 * device, formats and proc in that order; each failure releases what exists and throws. stop()
 * never waits for a start: under stateMutex_ it marks stopRequested_ and the starting thread
 * cleans up. capturingLock_ gates both the I/O block and every queued delivery.
 */
#include "audio/SystemAudioCapture.h"

#include <cstdio>
#include <random>

#include "audio/AudioLevel.h"
#include "audio/MonoMixdown.h"
#include "runtime/Log.h"

namespace ovara {

// Sixteen bytes from std::random_device with the version and variant bits forced, printed as
// 8-4-4-4-12 upper-case hex; text holds 36 characters plus the terminator.
std::string makeUuidString() {
    std::random_device entropy;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char bytes[16];
    for (auto& b : bytes) b = static_cast<unsigned char>(byte(entropy));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

SystemAudioCapture::SystemAudioCapture(AudioHardware& hardware) : hardware_(hardware) {}

// stop() first closes the gate, so no later cycle or delivery gets through; taking lifecycle_ then
// waits out a start() still running on another thread before the queues drain.
SystemAudioCapture::~SystemAudioCapture() {
    stop();
    // A start under way on another thread sees the stop and undoes itself.
    std::lock_guard lifecycle(lifecycle_);
    waitForDelivery();
}

// The I/O queue drains first because a cycle still on it may enqueue a delivery.
void SystemAudioCapture::waitForDelivery() {
    queue_.drain();
    callbackQueue_.drain();
}

void SystemAudioCapture::fail(SystemAudioCaptureError::Case kind, AudioStatus status) {
    throw ErrorException(SystemAudioCaptureError{kind, status}.toError());
}

void SystemAudioCapture::start() {
    std::lock_guard lifecycle(lifecycle_);
    {
        std::lock_guard state(stateMutex_);
        // A restart while capturing closes the gate before releasing, so no cycle uses resources
        // being torn down.
        if (state_ == State::capturing) {
            capturingLock_.set(false);
            cleanupResources();
        }
        state_ = State::starting;
        // Cleared here so only a stop() arriving after this point cancels this start.
        stopRequested_ = false;
    }
    try {
        acquireAndStart();
    } catch (...) {
        std::lock_guard state(stateMutex_);
        state_ = State::idle;
        throw;
    }
    std::lock_guard state(stateMutex_);
    if (stopRequested_) {
        // stop() came while the server was being asked; it left the undoing to us.
        cleanupResources();
        state_ = State::idle;
        return;
    }
    state_ = State::capturing;
}

// Each failure branch releases what already exists, directly for the tap alone, through
// cleanupResources() once the device exists, then throws through fail().
void SystemAudioCapture::acquireAndStart() {
    using Case = SystemAudioCaptureError::Case;
    ProcessTapDescription tapDescription;
    tapDescription.uuid = makeUuidString();
    tapDescription.stereoGlobalMix = true;
    tapDescription.muteBehavior = 0;
    AudioObjectID tap = kAudioObjectUnknown;
    if (AudioStatus status = hardware_.createProcessTap(tapDescription, tap)) fail(Case::tapCreationFailed, status);
    tapID_ = tap;

    AudioObjectID outputDevice = kAudioObjectUnknown;
    std::string outputUID;
    // Either lookup failing counts as no device; fail() gets status 0, which that case's
    // description does not show.
    if (hardware_.defaultOutputDevice(outputDevice) != 0 || hardware_.deviceUID(outputDevice, outputUID) != 0) {
        hardware_.destroyProcessTap(tapID_);
        tapID_ = kAudioObjectUnknown;
        fail(Case::noDeviceAvailable);
    }

    AggregateDeviceDescription description;
    description.name = kDeviceName;
    description.uid = makeUuidString();
    description.master = outputUID;
    description.isPrivate = true;
    description.stacked = false;
    description.tapAutoStart = true;
    description.subdeviceUIDs = {outputUID};
    description.taps = {AggregateTapEntry{tapDescription.uuid, true}};
    AudioObjectID device = kAudioObjectUnknown;
    if (AudioStatus status = hardware_.createAggregateDevice(description, device)) {
        hardware_.destroyProcessTap(tapID_);
        tapID_ = kAudioObjectUnknown;
        fail(Case::aggregateDeviceFailed, status);
    }
    aggregateDeviceID_ = device;

    // The I/O block reads one shared immutable object, so cleanupResources() can clear
    // cycleFormats_ while a running cycle keeps its own reference.
    auto formats = std::make_shared<CycleFormats>();
    if (hardware_.tapStreamFormat(tapID_, formats->tapFormat) != 0) {
        cleanupResources();
        fail(Case::formatError);
    }
    const auto tapFormat = audioFormat(formats->tapFormat);
    if (!tapFormat) {
        cleanupResources();
        fail(Case::formatError);
    }
    formats->outputFormat = AudioFormat::monoFloat(tapFormat->sampleRate);
    formats->pool = AudioBufferPool::make(formats->outputFormat, kPoolFrames, kPoolSize);
    cycleFormats_.set(formats);

    AudioIOProcID proc = 0;
    if (AudioStatus status = hardware_.createIOProc(
            aggregateDeviceID_, queue_, [this](const AudioBufferList& input) { ioCycle(input); }, proc)) {
        cleanupResources();
        fail(Case::ioProcFailed, status);
    }
    deviceProcID_ = proc;
    // Set before the device runs so its first cycle is not dropped; a failed
    // start clears it again before anything can be delivered. A stop() that
    // came meanwhile keeps it clear.
    {
        std::lock_guard state(stateMutex_);
        if (!stopRequested_) capturingLock_.set(true);
    }
    if (AudioStatus status = hardware_.startDevice(aggregateDeviceID_, proc)) {
        capturingLock_.set(false);
        cleanupResources();
        fail(Case::startFailed, status);
    }
}

// Closing the gate before anything else makes deliveries already queued return without calling
// onBuffer.
void SystemAudioCapture::stop() {
    std::lock_guard state(stateMutex_);
    capturingLock_.set(false);
    switch (state_) {
        case State::idle: return;
        // While starting, the resources belong to the starting thread; start() sees the flag after
        // acquireAndStart() and releases them.
        case State::starting: stopRequested_ = true; return;
        case State::capturing:
            cleanupResources();
            state_ = State::idle;
            return;
    }
}

// Releases in reverse order of creation; each handle is reset after release, so a repeated call or
// a partial start touches only what still exists.
void SystemAudioCapture::cleanupResources() {
    // Release failures leave nothing to retry; they are told, not thrown.
    const auto released = [](const char* what, AudioStatus status) {
        if (status != 0) {
            log::warning(log::Category::audio,
                         std::string("system audio: ") + what + " failed with status " + std::to_string(status));
        }
    };
    if (aggregateDeviceID_ != kAudioObjectUnknown) {
        if (deviceProcID_) {
            released("stopping the device", hardware_.stopDevice(aggregateDeviceID_, *deviceProcID_));
            released("removing the I/O proc", hardware_.destroyIOProc(aggregateDeviceID_, *deviceProcID_));
            deviceProcID_.reset();
        }
        released("destroying the aggregate device", hardware_.destroyAggregateDevice(aggregateDeviceID_));
        aggregateDeviceID_ = kAudioObjectUnknown;
    }
    if (tapID_ != kAudioObjectUnknown) {
        released("destroying the tap", hardware_.destroyProcessTap(tapID_));
        tapID_ = kAudioObjectUnknown;
    }
    cycleFormats_.set(nullptr);
}

void SystemAudioCapture::ioCycle(const AudioBufferList& input) {
    // The gate here skips work once stopped; the check inside the delivery block drops buffers
    // queued before a stop().
    if (!capturingLock_.get()) return;
    const auto formats = cycleFormats_.get();
    if (!formats) return;
    std::shared_ptr<const PcmBuffer> buffer =
        copyBufferToMono(input, formats->tapFormat, formats->outputFormat, formats->pool.get());
    if (!buffer) {
        // With toldUnusableCycle_, repeated dropped cycles are warned about at most once.
        log::warnOnce(toldUnusableCycle_, log::Category::audio,
                      "system audio: a cycle without a whole frame or without data was dropped");
        return;
    }
    // Noted on the I/O queue, before the hop to the delivery queue, to stay close to capture time.
    onsets_.note(*buffer);
    callbackQueue_.execute([this, buffer = std::move(buffer)] {
        if (!capturingLock_.get()) return;
        deliver(buffer);
    });
}

void SystemAudioCapture::deliver(const PcmBufferPtr& buffer) {
    onBuffer(buffer);
    // onAmplitude follows onBuffer for the same buffer, and only when captureLevel gives a level.
    if (auto level = audio_level::captureLevel(*buffer)) onAmplitude(*level);
}

}  // namespace ovara
