/*
 * Routes captured audio buffers to the current recognition request or, while none is open and
 * holding is on, into a backlog capped in seconds. open hands the backlog to the new request or
 * drops it, then installs the request under the same lock. close and closeIfCurrent detach the
 * request and decide whether later audio is held. append forwards to a request outside the lock.
 */
#include "speech/AudioInlet.h"

#include "runtime/Log.h"

namespace ovara {

namespace {

// Frames over the sample rate: 4800 frames at 48000 Hz give 0.1 s. A zero rate counts as 0 s
// instead of dividing.
double seconds(const PcmBuffer& buffer) {
    const double rate = buffer.format().sampleRate;
    return rate > 0 ? buffer.frameLength() / rate : 0.0;
}

}  // namespace

void AudioInlet::append(PcmBufferPtr buffer) {
    if (!buffer) return;
    std::shared_ptr<SpeechAudioBufferRequest> request;
    {
        std::lock_guard lock(mutex_);
        if (!request_) {
            // No request and no hold: the buffer is dropped.
            if (!holding_) return;
            heldSeconds_ += seconds(*buffer);
            held_.push_back(std::move(buffer));
            bool dropped = false;
            // The newest buffer is never dropped, even when it alone runs over the cap. Holding
            // 9.5 s and adding 1 s gives 10.5 s, so the front buffer goes.
            while (heldSeconds_ > kMaxHeldSeconds && held_.size() > 1) {
                heldSeconds_ -= seconds(*held_.front());
                held_.pop_front();
                dropped = true;
            }
            if (dropped)
                log::warnOnce(saidOverflow_, log::Category::speech,
                              "recognition did not go on in time; the oldest audio held for it is dropped");
            return;
        }
        request = request_;
    }
    // Outside the lock: a request appended to after open() sees the held
    // buffers first, since open() handed them over before publishing it.
    request->append(std::move(buffer));
}

void AudioInlet::open(std::shared_ptr<SpeechAudioBufferRequest> request, bool withHeld) {
    std::lock_guard lock(mutex_);
    if (withHeld && request)
        for (auto& buffer : held_) request->append(std::move(buffer));
    // Also clears the moved-from slots left after the hand-over.
    held_.clear();
    heldSeconds_ = 0;
    holding_ = false;
    request_ = std::move(request);
}

std::shared_ptr<SpeechAudioBufferRequest> AudioInlet::close(bool holdUntilNextOpen) {
    std::lock_guard lock(mutex_);
    return closeLocked(holdUntilNextOpen);
}

bool AudioInlet::closeIfCurrent(const std::shared_ptr<SpeechAudioBufferRequest>& request, bool holdUntilNextOpen) {
    std::lock_guard lock(mutex_);
    // Compares pointer identity; a null request never matches.
    if (!request || request_ != request) return false;
    closeLocked(holdUntilNextOpen);
    return true;
}

std::shared_ptr<SpeechAudioBufferRequest> AudioInlet::closeLocked(bool holdUntilNextOpen) {
    // Closing without a hold discards the backlog as well.
    holding_ = holdUntilNextOpen;
    if (!holdUntilNextOpen) {
        held_.clear();
        heldSeconds_ = 0;
    }
    return std::exchange(request_, nullptr);
}

std::size_t AudioInlet::heldCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

}  // namespace ovara
