/*
 * Implements the scripted engine and the factory that makes it. Each engine shares a record with
 * the factory, so its counts survive the engine. The factory's mutex guards the records, the
 * script fields and current_. Each engine's delivery mutex puts tap delivery in line with
 * installTap, removeTap and stop. The factory forwards deliver and postConfigurationChange to the
 * newest engine still alive.
 */
#include "fakes/FakeAudioEngine.h"

namespace ovara::fakes {

FakeAudioEngine::FakeAudioEngine(FakeAudioEngineFactory& factory, std::shared_ptr<FakeAudioEngineRecord> record)
    : factory_(factory), record_(std::move(record)) {}

FakeAudioEngine::~FakeAudioEngine() {
    std::lock_guard lock(factory_.mutex_);
    // Clears current_ only while it still points here, so destroying an older engine after a newer
    // one was made leaves the newer one reachable.
    if (factory_.current_ == this) factory_.current_ = nullptr;
}

AudioFormat FakeAudioEngine::inputFormat() {
    std::lock_guard lock(factory_.mutex_);
    if (factory_.inputFormatThrows) throw ErrorException(*factory_.inputFormatThrows);
    return factory_.inputFormat;
}

void FakeAudioEngine::installTap(std::uint32_t bufferSize, const AudioFormat&, TapBlock block) {
    // The delivery mutex is taken before the factory mutex, the same order deliver() uses, so the
    // two locks are never taken in opposite orders.
    std::lock_guard delivery(deliveryMutex_);
    std::lock_guard lock(factory_.mutex_);
    if (factory_.installTapThrows) throw *factory_.installTapThrows;
    // A second install without removeTap throws, so a double install shows up as an error instead
    // of a silently replaced block.
    if (record_->tapInstalled) throw AudioEngineException("com.ovara.FakeAudioEngine", "A tap is already installed.");
    ++record_->installTapCount;
    record_->tapInstalled = true;
    record_->tapBufferSize = bufferSize;
    tap_ = std::move(block);
}

void FakeAudioEngine::removeTap() {
    std::lock_guard delivery(deliveryMutex_);
    std::lock_guard lock(factory_.mutex_);
    ++record_->removeTapCount;
    // The count rises before the scripted failure, and the failure fires only while a tap is
    // installed; removing with no tap always succeeds.
    if (factory_.removeTapThrows && record_->tapInstalled) throw *factory_.removeTapThrows;
    record_->tapInstalled = false;
    tap_ = nullptr;
}

void FakeAudioEngine::prepare() {
    std::lock_guard lock(factory_.mutex_);
    ++record_->prepareCount;
}

void FakeAudioEngine::start() {
    std::lock_guard lock(factory_.mutex_);
    // startCount counts failed attempts too; running becomes true only when startThrows is empty.
    ++record_->startCount;
    if (factory_.startThrows) throw ErrorException(*factory_.startThrows);
    record_->running = true;
}

void FakeAudioEngine::stop() {
    std::lock_guard delivery(deliveryMutex_);
    std::lock_guard lock(factory_.mutex_);
    ++record_->stopCount;
    record_->running = false;
}

void FakeAudioEngine::reset() {
    std::lock_guard lock(factory_.mutex_);
    ++record_->resetCount;
}

void FakeAudioEngine::setConfigurationChangeHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(factory_.mutex_);
        // A null handler marks the engine unsubscribed without raising subscribeCount.
        record_->subscribed = static_cast<bool>(handler);
        if (handler) ++record_->subscribeCount;
    }
    configurationChange_.set(std::move(handler));
}

bool FakeAudioEngine::deliver(PcmBufferPtr buffer) {
    std::lock_guard delivery(deliveryMutex_);
    {
        std::lock_guard lock(factory_.mutex_);
        // Only the check runs under the factory mutex, which is non-recursive; the tap runs after
        // it is released, so a tap block can call the factory's observers without deadlocking.
        if (!record_->running || !tap_) return false;
    }
    // deliveryMutex_ is still held here, so removeTap() or stop() on another thread waits until
    // the block returns.
    tap_(std::move(buffer));
    return true;
}

std::unique_ptr<AudioEngine> FakeAudioEngineFactory::makeEngine() {
    auto record = std::make_shared<FakeAudioEngineRecord>();
    auto engine = std::make_unique<FakeAudioEngine>(*this, record);
    std::lock_guard lock(mutex_);
    records_.push_back(record);
    // The newest engine becomes the target of deliver and postConfigurationChange.
    current_ = engine.get();
    return engine;
}

int FakeAudioEngineFactory::enginesMade() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(records_.size());
}

FakeAudioEngineRecord FakeAudioEngineFactory::record(std::size_t index) const {
    std::lock_guard lock(mutex_);
    // Returns a copy, which the caller may read without the lock; an index past the end makes at()
    // throw std::out_of_range.
    return *records_.at(index);
}

FakeAudioEngineRecord FakeAudioEngineFactory::currentRecord() const {
    std::lock_guard lock(mutex_);
    return *records_.back();
}

bool FakeAudioEngineFactory::deliver(PcmBufferPtr buffer) {
    FakeAudioEngine* engine = nullptr;
    {
        std::lock_guard lock(mutex_);
        engine = current_;
    }
    // current_ is read under the lock but used after it is released; with no live engine the
    // result is false.
    return engine && engine->deliver(std::move(buffer));
}

void FakeAudioEngineFactory::postConfigurationChange() {
    FakeAudioEngine* engine = nullptr;
    {
        std::lock_guard lock(mutex_);
        engine = current_;
    }
    if (engine) engine->postConfigurationChange();
}

PcmBufferPtr FakeAudioEngineFactory::constantBuffer(std::uint32_t frames, float value, double rate) {
    auto buffer = std::make_shared<PcmBuffer>(AudioFormat::monoFloat(rate), frames);
    // The frame length is set to the full capacity so every frame counts as filled; mono means
    // frames samples cover the buffer.
    buffer->setFrameLength(frames);
    std::fill(buffer->data(), buffer->data() + frames, value);
    return buffer;
}

}  // namespace ovara::fakes
