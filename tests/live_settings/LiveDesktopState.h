#pragma once

// Main thread. A live desktop test with a fresh app state and a frame clock
// for its views; subclasses make their windows after SetUp() and drop them
// before TearDown().
#include "live_settings/LiveAppState.h"

#include <chrono>
#include <memory>

#include "live_settings/LiveDesktop.h"
#include "ui/common/FrameDriver.h"

namespace ovara::testing {

class LiveDesktopState : public LiveDesktop {
protected:
    void SetUp() override {
        LiveDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        live = std::make_unique<LiveAppState>();
        live->make();
        frames = std::make_unique<ui::FrameDriver>(live->queue, std::chrono::milliseconds(16));
    }
    void TearDown() override {
        frames.reset();
        live.reset();
    }

    std::unique_ptr<LiveAppState> live;
    std::unique_ptr<ui::FrameDriver> frames;
};

}  // namespace ovara::testing
