#pragma once

// Main thread. One frame clock for every view: it ticks once per display
// refresh while some client is moving (slower when only slow loops move) and
// schedules nothing once all are at rest, so a settled overlay costs no CPU.

#include <cstdint>
#include <vector>

#include "runtime/MainQueue.h"
#include "runtime/Time.h"

namespace ovara::ui {

// The pace of the slow loops (the globe, the shimmer band): one shared
// 24 frames a second, so their repaints fall on the same ticks and the
// window is drawn once for both.
inline constexpr Duration kLoopFrameInterval = std::chrono::microseconds(41'667);

class FrameDriver {
public:
    // Something that moves: frame() advances it to `now` and says whether it
    // still moves. Unregisters itself when destroyed.
    class Client {
    public:
        explicit Client(FrameDriver& driver) : driver_(driver) {}
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;
        virtual ~Client() { driver_.remove(this); }

        FrameDriver& frameDriver() const { return driver_; }
        // Asks for frames until frame() returns false.
        void requestFrames() { driver_.request(this); }

    protected:
        virtual bool frame(TimePoint now) = 0;
        // How often this client needs a frame; zero means every refresh.
        // Slow loops (a sweep, a 30 fps artwork) ask for less, and while
        // only they move the clock ticks at their pace.
        virtual Duration frameInterval() const { return Duration::zero(); }

    private:
        friend class FrameDriver;
        FrameDriver& driver_;
    };

    // The queue supplies both the clock and the ticks; `interval` is one
    // display refresh.
    FrameDriver(MainQueue& queue, Duration interval);
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;
    ~FrameDriver();

    TimePoint now() const { return queue_.now(); }
    MainQueue& queue() const { return queue_; }
    Duration interval() const { return interval_; }
    bool isRunning() const { return scheduled_ != nullptr; }
    std::uint64_t frameCount() const { return frames_; }

private:
    void request(Client* client);
    void remove(Client* client);
    void schedule(Duration delay);
    void tick();
    // The pace the moving clients need: the shortest they ask for, never
    // faster than one refresh.
    Duration wantedInterval() const;

    MainQueue& queue_;
    Duration interval_;
    std::vector<Client*> active_;
    WorkItemPtr scheduled_;
    Duration scheduledDelay_{};
    std::uint64_t frames_ = 0;
};

}  // namespace ovara::ui
