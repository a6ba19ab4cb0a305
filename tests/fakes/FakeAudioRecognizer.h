/*
 * Records every call a speech route makes on a recognizer, all behind one mutex, so a test can
 * read from a different thread than the one feeding it. The getters return copies taken under the
 * lock; buffers stay held until clearBuffers.
 */
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "speech/SpeechRecognizerProtocol.h"

namespace ovara::fakes {

// A recognizer back end that records what the audio route hands it.
class FakeAudioRecognizer final : public SpeechRecognizerProtocol {
public:
    std::optional<Error> startThrows;  // script

    void start(const std::string& locale, const std::vector<std::string>& contextualStrings, bool onDevice) override {
        std::lock_guard lock(mutex_);
        // The count and arguments are stored before the scripted throw, so a failed start still
        // shows what it was given while running stays false.
        ++startCount_;
        locale_ = locale;
        hints_ = contextualStrings;
        onDevice_ = onDevice;
        if (startThrows) throw ErrorException(*startThrows);
        running_ = true;
    }
    void appendBuffer(PcmBufferPtr buffer) override {
        std::lock_guard lock(mutex_);
        // Buffers are kept by shared pointer, so they stay alive until clearBuffers or the fake's
        // destruction.
        buffers_.push_back(std::move(buffer));
    }
    void noteWithheld(const PcmBuffer&) override {
        std::lock_guard lock(mutex_);
        ++withheld_;
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        ++stopCount_;
        running_ = false;
    }

    template <class Fn>
    auto locked(Fn fn) const -> decltype(fn()) {
        std::lock_guard lock(mutex_);
        return fn();
    }

    int startCount() const { return locked([&] { return startCount_; }); }
    int stopCount() const { return locked([&] { return stopCount_; }); }
    bool running() const { return locked([&] { return running_; }); }
    std::string locale() const { return locked([&] { return locale_; }); }
    std::vector<std::string> hints() const { return locked([&] { return hints_; }); }
    bool onDevice() const { return locked([&] { return onDevice_; }); }
    std::vector<PcmBufferPtr> buffers() const { return locked([&] { return buffers_; }); }
    std::size_t bufferCount() const { return locked([&] { return buffers_.size(); }); }
    int withheldCount() const { return locked([&] { return withheld_; }); }
    void clearBuffers() {
        std::lock_guard lock(mutex_);
        // Only the buffers go; counts and the withheld tally are kept.
        buffers_.clear();
    }

private:
    mutable std::mutex mutex_;
    int startCount_ = 0;
    int stopCount_ = 0;
    int withheld_ = 0;
    bool running_ = false;
    bool onDevice_ = false;
    std::string locale_;
    std::vector<std::string> hints_;
    std::vector<PcmBufferPtr> buffers_;
};

}  // namespace ovara::fakes
