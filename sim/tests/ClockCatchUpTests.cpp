/*
 * Drives one clock through a fixed list of made-up times and compares the seconds it hands out for
 * each.
 */
#include "ClockCatchUp.h"

#include <gtest/gtest.h>

namespace lumsim {
namespace {

using namespace std::chrono_literals;

TEST(ClockCatchUpTest, MovesTheClockOnByTheRealTimeSinceUpToASecond) {
    const ClockCatchUp::Clock::time_point start{};
    ClockCatchUp clock(start);
    struct Step {
        const char* name;
        std::chrono::milliseconds at;
        double seconds;
    };
    // The steps share one clock, so their order matters. The last gives 0.1, measured from
    // 3,600,250 ms; measured from the step back to 3,600,000 it would give 0.35.
    const Step steps[] = {
        {"a quarter second on", 250ms, 0.25},
        {"at once again", 250ms, 0},
        {"an idle hour counts one second", 3'600'250ms, 1},
        {"a moment before the last", 3'600'000ms, 0},
        {"and the time after the last, not after that moment", 3'600'350ms, 0.1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_NEAR(clock.take(start + step.at), step.seconds, 1e-9);
    }
}

} // namespace
} // namespace lumsim
