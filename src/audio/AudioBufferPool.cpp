/*
 * Implements the buffer ring. Every buffer is allocated up front, a locked Ring records which
 * slots are out, and acquire takes the first free slot from next onward. A hand-out is a
 * shared_ptr whose deleter only clears the slot's flag and keeps the pool alive; it does not free
 * the buffer.
 */
#include "audio/AudioBufferPool.h"

#include <new>

namespace ovara {

AudioBufferPool::AudioBufferPool(Token, const AudioFormat& format, std::uint32_t frameCapacity, std::size_t count)
    : format_(format), frameCapacity_(frameCapacity) {
    buffers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) buffers_.push_back(std::make_unique<PcmBuffer>(format, frameCapacity));
    indexLock_.with([count](Ring& ring) { ring.handedOut.assign(count, false); });
}

std::shared_ptr<AudioBufferPool> AudioBufferPool::make(const AudioFormat& format, std::uint32_t frameCapacity,
                                                       std::size_t count) {
    // A zero count would leave no buffer for front() below, so both zero cases return no pool.
    if (count == 0 || frameCapacity == 0) return nullptr;
    try {
        auto pool = std::make_shared<AudioBufferPool>(Token{}, format, frameCapacity, count);
        // Only the first buffer is checked, since every buffer was made with the same format and
        // capacity.
        if (!pool->buffers_.front()->hasFloatData()) return nullptr;
        return pool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<PcmBuffer> AudioBufferPool::acquire() {
    const auto taken = indexLock_.with([](Ring& ring) -> std::ptrdiff_t {
        const std::size_t n = ring.handedOut.size();
        for (std::size_t step = 0; step < n; ++step) {
            // Example with n = 4, next = 3 and slot 3 held: step 0 checks slot 3 and step 1 checks
            // slot 0. Taking slot 0 sets next to 1.
            const std::size_t index = (ring.next + step) % n;
            if (ring.handedOut[index]) continue;
            ring.handedOut[index] = true;
            ring.next = (index + 1) % n;
            return static_cast<std::ptrdiff_t>(index);
        }
        return -1;
    });
    if (taken < 0) return nullptr;
    const auto index = static_cast<std::size_t>(taken);
    PcmBuffer* buffer = buffers_[index].get();
    buffer->setFrameLength(0);
    // The last holder gives the slot back; the pool stays alive until then.
    return std::shared_ptr<PcmBuffer>(buffer, [pool = shared_from_this(), index](PcmBuffer*) { pool->giveBack(index); });
}

void AudioBufferPool::giveBack(std::size_t index) {
    indexLock_.with([index](Ring& ring) { ring.handedOut[index] = false; });
}

}  // namespace ovara
