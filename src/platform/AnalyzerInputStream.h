#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "platform/AudioBuffer.h"

namespace ovara {

// An unbounded stream of audio buffers from the recognizer back end to the
// speech analyzer. Buffers yielded before the analyzer consumes are kept and
// handed over in order once it does.
class AnalyzerInputStream {
public:
    using OnBuffer = std::function<void(PcmBufferPtr)>;
    using OnFinish = std::function<void()>;

    // Producer side. Ignored once the stream is finished.
    void yield(PcmBufferPtr buffer);
    // Ends the stream; only the first call counts. Returns whether this call ended it.
    bool finish();
    bool isFinished() const;

    // Consumer side. The handlers run on the producer's thread (or here for
    // what is already queued), under the stream's lock: they must not block
    // or call back into the stream. onFinish runs once, after the last buffer.
    void consume(OnBuffer onBuffer, OnFinish onFinish);
    // Drops the handlers; later buffers are discarded.
    void stopConsuming();

private:
    mutable std::mutex mutex_;
    std::deque<PcmBufferPtr> pending_;
    OnBuffer onBuffer_;
    OnFinish onFinish_;
    bool finished_ = false;
    bool consuming_ = false;
    bool cancelled_ = false;
};

}  // namespace ovara
