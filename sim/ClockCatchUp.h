#pragma once

#include <chrono>

namespace lumsim {

// A served device's clock runs in real time: before anything is asked of it, it is moved on by
// the real time since it was last moved, at most kMaxSeconds (so that an idle hour costs
// nothing), and touch phases carry the speed of the mouse. Not synchronised: the caller holds
// the session.
class ClockCatchUp {
public:
    static constexpr double kMaxSeconds = 1;
    using Clock = std::chrono::steady_clock;

    explicit ClockCatchUp(Clock::time_point start = Clock::now()) : _synced(start) {}

    // The seconds to move the device's clock on by at `now` (0 to kMaxSeconds); counts them as
    // moved.
    double take(Clock::time_point now = Clock::now());

private:
    Clock::time_point _synced;
};

} // namespace lumsim
