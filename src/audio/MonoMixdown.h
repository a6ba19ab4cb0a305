#pragma once

#include <memory>
#include <optional>

#include "audio/AudioBufferPool.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioHardware.h"

namespace ovara {

// The audio format described by a tapped stream, or none when it is not a
// usable 32-bit float layout.
std::optional<AudioFormat> audioFormat(const StreamDescription& description);

// One I/O cycle's input mixed down to a mono float buffer in `outputFormat`:
// interleaved input averages its first two channels, non-interleaved input
// averages all of its planes. The buffer comes from `pool` when it fits;
// otherwise one of exactly the cycle's length is allocated. Nothing when the
// input holds no whole frame or its data is missing.
std::shared_ptr<PcmBuffer> copyBufferToMono(const AudioBufferList& input, const StreamDescription& tapFormat,
                                            const AudioFormat& outputFormat, AudioBufferPool* pool);

}  // namespace ovara
