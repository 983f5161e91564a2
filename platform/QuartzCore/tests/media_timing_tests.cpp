// The media clock: the manual clock stands still and steps exactly, and real time resumes where it
// stopped.
#include <QuartzCore/CAMediaTiming.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Every test leaves the process on the real clock, as it found it.
class ClockTest : public ::testing::Test {
protected:
    void TearDown() override { CAMediaTimeSetManual(false); }
};

TEST_F(ClockTest, ManualClockStandsStillAndStepsExactly) {
    CAMediaTimeSetManual(true);
    EXPECT_TRUE(CAMediaTimeIsManual());
    const double start = CACurrentMediaTime();
    EXPECT_EQ(CACurrentMediaTime(), start);
    CAMediaTimeAdvance(0.25);
    EXPECT_NEAR(CACurrentMediaTime(), start + 0.25, 1e-9);

    const std::vector<std::pair<const char*, double>> ignored = {
        {"negative", -1.0},
        {"not a number", std::nan("")},
        {"infinite", std::numeric_limits<double>::infinity()},
    };
    for (const auto& [name, step] : ignored) {
        SCOPED_TRACE(name);
        const double now = CACurrentMediaTime();
        CAMediaTimeAdvance(step);
        EXPECT_EQ(CACurrentMediaTime(), now);
    }
}

TEST_F(ClockTest, RealTimeResumesNoEarlierThanTheManualClockStopped) {
    const double before = CACurrentMediaTime();
    CAMediaTimeAdvance(1000); // the real clock cannot be stepped
    EXPECT_LT(CACurrentMediaTime(), before + 1000);

    CAMediaTimeSetManual(true);
    EXPECT_GE(CACurrentMediaTime(), before);
    CAMediaTimeAdvance(3600);
    const double stopped = CACurrentMediaTime();
    CAMediaTimeSetManual(false);
    EXPECT_FALSE(CAMediaTimeIsManual());
    const double resumed = CACurrentMediaTime();
    EXPECT_GE(resumed, stopped);
    EXPECT_LT(resumed, stopped + 60);
    EXPECT_GE(CACurrentMediaTime(), resumed);
}

} // namespace
