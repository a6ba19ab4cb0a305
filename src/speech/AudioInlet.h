#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/AudioBuffer.h"
#include "platform/SpeechServices.h"

namespace ovara {

// Where the classic back end's captured audio goes: the current request or,
// between one task and the next, a hold that the next request receives
// first, so that speech begun in the gap still reaches the recognizer.
// Capture threads append; the main thread and the platform's result thread
// open, close and hold. One lock covers the request and the hold, so held
// buffers always reach the next request before any newer one.
class AudioInlet {
public:
    // At most this much audio is held; the oldest goes first.
    static constexpr double kMaxHeldSeconds = 10.0;

    void append(PcmBufferPtr buffer);
    // Makes `request` current. With `withHeld`, the held buffers go to it
    // first, in the order they came; without, they are dropped.
    void open(std::shared_ptr<SpeechAudioBufferRequest> request, bool withHeld);
    // Takes the current request away. With `holdUntilNextOpen`, audio that
    // arrives from now on is held for the next request; otherwise it is
    // dropped, and so is what is held.
    std::shared_ptr<SpeechAudioBufferRequest> close(bool holdUntilNextOpen);
    // close(), but only while `request` is the current one, so that a late
    // caller cannot close the request that replaced it. True when it closed.
    bool closeIfCurrent(const std::shared_ptr<SpeechAudioBufferRequest>& request, bool holdUntilNextOpen);

    std::size_t heldCount() const;

private:
    std::shared_ptr<SpeechAudioBufferRequest> closeLocked(bool holdUntilNextOpen);

    mutable std::mutex mutex_;
    std::shared_ptr<SpeechAudioBufferRequest> request_;
    bool holding_ = false;
    std::deque<PcmBufferPtr> held_;
    double heldSeconds_ = 0;
    std::atomic<bool> saidOverflow_{false};
};

}  // namespace ovara
