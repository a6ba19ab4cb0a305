/*
 * Queues buffers under one mutex until a consumer attaches, then passes each straight to its
 * handler. A finish before that is remembered, so consume() drains the queue and runs the finish
 * handler at once. After stopConsuming(), yield() and consume() do nothing.
 */
#include "platform/AnalyzerInputStream.h"

namespace ovara {

void AnalyzerInputStream::yield(PcmBufferPtr buffer) {
    std::lock_guard lock(mutex_);
    if (finished_ || cancelled_ || !buffer) return;
    if (consuming_) {
        onBuffer_(std::move(buffer));
        return;
    }
    pending_.push_back(std::move(buffer));
}

bool AnalyzerInputStream::finish() {
    std::lock_guard lock(mutex_);
    if (finished_) return false;
    finished_ = true;
    if (consuming_) {
        // Both handlers are dropped before the finish handler runs, so no captured state stays in
        // the stream once it has ended.
        auto onFinish = std::move(onFinish_);
        onBuffer_ = nullptr;
        if (onFinish) onFinish();
    }
    return true;
}

bool AnalyzerInputStream::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void AnalyzerInputStream::consume(OnBuffer onBuffer, OnFinish onFinish) {
    std::lock_guard lock(mutex_);
    if (consuming_ || cancelled_) return;
    consuming_ = true;
    for (auto& buffer : pending_) onBuffer(std::move(buffer));
    pending_.clear();
    if (finished_) {
        if (onFinish) onFinish();
        return;
    }
    onBuffer_ = std::move(onBuffer);
    onFinish_ = std::move(onFinish);
}

void AnalyzerInputStream::stopConsuming() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    pending_.clear();
    onBuffer_ = nullptr;
    onFinish_ = nullptr;
}

}  // namespace ovara
