/*
 * Test doubles for launching the app. A process holds its relaunch callback until the test calls
 * answer. A window factory hands out caption panels and onboarding windows; each window counts
 * itself in while it lives and records what the delegate asked of it. environment() wires both
 * into a LaunchEnvironment in fromPreference mode. Its factory lambdas capture this, so the
 * FakeLaunchWindows must outlive every window it makes.
 */
#pragma once

// Main thread, except FakeApplicationProcess::answer, which any thread may call.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/LaunchWindows.h"
#include "platform/ApplicationProcess.h"

namespace ovara::fakes {

// A process whose relaunch answers when the test says so.
class FakeApplicationProcess final : public ApplicationProcess {
public:
    void relaunch(RelaunchAnswer answer) override {
        std::lock_guard lock(mutex_);
        ++relaunches;
        // A second relaunch before answer replaces the stored callback, and the earlier one is
        // never called.
        pending_ = std::move(answer);
    }
    // Unlike relaunch, this counts without taking the lock, so it belongs on the main thread only.
    void terminate() override { ++terminations; }

    // The system's answer to the pending relaunch, from the calling thread.
    void answer(bool started) {
        RelaunchAnswer pending;
        {
            std::lock_guard lock(mutex_);
            // The callback is taken out under the lock and called outside it, so a callback that
            // relaunches again can store its new answer without deadlocking. Calling answer again
            // with nothing pending does nothing.
            pending = std::exchange(pending_, nullptr);
        }
        if (pending) pending(started ? std::nullopt : std::optional<std::string>("no such program"));
    }

    int relaunches = 0;
    int terminations = 0;

private:
    std::mutex mutex_;
    RelaunchAnswer pending_;
};

// The windows of both launch modes, recording what the delegate asked of them.
struct FakeLaunchWindows {
    struct Panel final : CaptionPanelWindows {
        // The counters go up in the constructor and down in the destructor, so they show how many
        // windows are alive right now.
        explicit Panel(FakeLaunchWindows& owner) : owner(owner) { ++owner.panelsAlive; }
        ~Panel() override { --owner.panelsAlive; }
        void setSettingsPanelRaised(bool raised) override {
            owner.raised.push_back(raised);
            // The hook runs after the value is recorded, so it already sees its own call in
            // raised.
            if (owner.onRaised) owner.onRaised(raised);
        }
        FakeLaunchWindows& owner;
    };
    struct Onboarding final : OnboardingWindows {
        explicit Onboarding(FakeLaunchWindows& owner) : owner(owner) { ++owner.onboardingsAlive; }
        ~Onboarding() override { --owner.onboardingsAlive; }
        void showOnboarding(std::function<void()> completion) override { owner.completions.push_back(std::move(completion)); }
        FakeLaunchWindows& owner;
    };

    LaunchEnvironment environment(ApplicationProcess& process) {
        return LaunchEnvironment{.mode = LaunchMode::fromPreference,
                                 .makeCaptionPanel = [this](AppState&) { return std::make_unique<Panel>(*this); },
                                 .makeOnboarding = [this](AppState&) { return std::make_unique<Onboarding>(*this); },
                                 .process = &process};
    }

    int panelsAlive = 0;
    int onboardingsAlive = 0;
    std::vector<bool> raised;
    std::function<void(bool)> onRaised;
    std::vector<std::function<void()>> completions;
};

}  // namespace ovara::fakes
