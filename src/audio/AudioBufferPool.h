#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/AudioBuffer.h"
#include "runtime/Guarded.h"

namespace ovara {

// A small ring of preallocated buffers of one format and capacity, handed out
// in turn. A buffer is handed out again only after every holder of the
// previous hand-out has let it go, so a delivered buffer is never overwritten
// while a consumer (e.g. a recognizer reading on its own queue) still reads
// it. When every buffer is still held, acquire() returns nothing and the
// caller allocates a buffer of its own.
class AudioBufferPool : public std::enable_shared_from_this<AudioBufferPool> {
public:
    // Nothing when a buffer cannot be made (count or capacity 0, no memory).
    static std::shared_ptr<AudioBufferPool> make(const AudioFormat& format, std::uint32_t frameCapacity,
                                                 std::size_t count);

    // The next free buffer in turn, with frame length 0; nullptr when all are held.
    std::shared_ptr<PcmBuffer> acquire();

    const AudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::size_t count() const { return buffers_.size(); }

private:
    struct Ring {
        std::size_t next = 0;
        std::vector<bool> handedOut;
    };
    struct Token {};

public:
    AudioBufferPool(Token, const AudioFormat& format, std::uint32_t frameCapacity, std::size_t count);

private:
    void giveBack(std::size_t index);

    std::vector<std::unique_ptr<PcmBuffer>> buffers_;
    Guarded<Ring> indexLock_;
    AudioFormat format_;
    std::uint32_t frameCapacity_;
};

}  // namespace ovara
