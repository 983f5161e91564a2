// The run loop's line protocol, its frames and timers on the clock it drives.
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIWindow.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;

// Counts its layout passes. The tests compare differences in the count, not totals, since being
// added to a window may cause passes of its own.
class LayoutCounterView : public UIView {
    OBJC_CLASS(LayoutCounterView, UIView)

public:
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
};

// Expects one JSON value on each line. parse() throws on anything else, so stray output fails the
// test instead of being skipped; empty output gives an empty list.
std::vector<json> answers(const std::string& output) {
    std::vector<json> out;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        out.push_back(json::parse(line));
    return out;
}

class HostRunLoopTest : public ::testing::Test {
protected:
    // Every test leaves the process on the real clock, as it found it.
    void TearDown() override { CAMediaTimeSetManual(false); }

    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
    Ref<LayoutCounterView> view = LayoutCounterView::alloc()->init();
    HostRunLoop loop{window};
    ControlChannel channel{loop};

    // The view has to be in the loop's window for the loop's layout passes to reach it.
    void SetUp() override { window->addSubview(view); }

    // Serves `input` from a file, as a host serves its channel's descriptor, and parses what it
    // wrote.
    std::vector<json> run(const std::string& input, int* status = nullptr) {
        // A file in memory needs no path and no clean-up. Unlike a pipe, it also takes an input of
        // over 1 MiB in one write, with no second thread to read it.
        const int in = ::memfd_create("input", MFD_CLOEXEC);
        const int out = ::memfd_create("output", MFD_CLOEXEC);
        EXPECT_GE(in, 0);
        EXPECT_GE(out, 0);
        EXPECT_EQ(::write(in, input.data(), input.size()), ssize_t(input.size()));
        ::lseek(in, 0, SEEK_SET);
        // Reads from the descriptor's current offset, hence the rewind after the write, and
        // returns at quit or at the end of the input.
        const int result = channel.serve(in, out);
        if (status) *status = result;
        // Seeking to the end returns the number of bytes written, which sizes the buffer; pread()
        // then reads from offset 0 wherever the descriptor stands.
        std::string written(size_t(::lseek(out, 0, SEEK_END)), '\0');
        EXPECT_EQ(::pread(out, written.data(), written.size(), 0), ssize_t(written.size()));
        ::close(in);
        ::close(out);
        return answers(written);
    }
};

TEST_F(HostRunLoopTest, AnswersEveryLineUntilQuitAndReadsNoFurther) {
    bool laterLineRan = false;
    channel.registerCommand("later", [&](const json&) {
        laterLineRan = true;
        return json();
    });
    // Starts at a value other than the expected 0, so the 0 must come from serve().
    int status = -1;
    const std::vector<json> out = run("{\"cmd\":\"dump\"}\n"
                                      "not json\n"
                                      "{\"cmd\":\"advance\",\"seconds\":0.5}\r\n"
                                      "{\"cmd\":\"quit\"}\n"
                                      "{\"cmd\":\"later\"}\n",
                                      &status);
    EXPECT_EQ(status, 0);
    // Five lines go in and four answers come out: the bad line gets one of its own, and the line
    // after quit gets none.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]["ok"], true);
    EXPECT_EQ(out[1]["ok"], false);
    EXPECT_EQ(out[2]["ok"], true) << "a CRLF line is one command";
    EXPECT_EQ(out[3], (json{{"ok", true}}));
    // The bytes of this line were there to be read, yet its handler did not run.
    EXPECT_FALSE(laterLineRan);
}

TEST_F(HostRunLoopTest, EndOfInputEndsTheLoopAfterAnsweringAnUnterminatedLine) {
    // The second dump has no line end; the end of the input completes it.
    const std::vector<json> out = run("{\"cmd\":\"dump\"}\n{\"cmd\":\"dump\"}");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1]["ok"], true);
    // No input is not an empty line, so there is no "not JSON" error. It also shows that the
    // channel can serve again after an earlier input has ended.
    EXPECT_TRUE(run("").empty());
}

TEST_F(HostRunLoopTest, AnOverlongLineIsRefusedAndTheNextOneServed) {
    // Ten bytes over the limit, enough to be refused.
    const std::string huge(ControlChannel::kMaxLineBytes + 10, 'x');
    const std::vector<json> out = run(huge + "\n{\"cmd\":\"dump\"}\n");
    // One answer for the whole overlong line: what lies past the limit is dropped up to the line
    // end, not read as a command of its own.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (json{{"ok", false}, {"error", "line too long (limit 1 MiB)"}}));
    EXPECT_EQ(out[1]["ok"], true);
}

// The test does not set the clock's mode, so the manual mode seen by the handler comes from
// serve(), and so does the return to the real clock.
TEST_F(HostRunLoopTest, RunsOnTheManualClockAndRestoresTheModeAfterwards) {
    channel.registerCommand("clock", [&](const json&) {
        return json{{"manual", CAMediaTimeIsManual()}, {"now", CACurrentMediaTime()}};
    });
    const std::vector<json> out = run("{\"cmd\":\"clock\"}\n"
                                      "{\"cmd\":\"clock\"}\n"
                                      "{\"cmd\":\"advance\",\"seconds\":0.5}\n"
                                      "{\"cmd\":\"clock\"}\n");
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]["manual"], true);
    EXPECT_EQ(out[0]["now"], out[1]["now"]) << "time moves only when advanced";
    EXPECT_NEAR(out[3]["now"].get<double>() - out[1]["now"].get<double>(), 0.5, 1e-9);
    // The "time" that advance answers with is the clock's reading after it, the same one the next
    // command sees.
    EXPECT_DOUBLE_EQ(out[2]["time"].get<double>(), out[3]["now"].get<double>());
    EXPECT_FALSE(CAMediaTimeIsManual());
}

TEST_F(HostRunLoopTest, LaysOutBetweenCommands) {
    // Asks for a layout and returns the count as it stands, so the pass can show up only in a
    // later answer. With n passes at the start the four answers are n, n, n + 1, n + 1.
    channel.registerCommand("mark", [&](const json&) {
        view->setNeedsLayout();
        return json{{"layouts", view->layouts}};
    });
    channel.registerCommand("count", [&](const json&) { return json{{"layouts", view->layouts}}; });
    const std::vector<json> out =
        run("{\"cmd\":\"count\"}\n{\"cmd\":\"mark\"}\n{\"cmd\":\"count\"}\n{\"cmd\":\"count\"}\n");
    ASSERT_EQ(out.size(), 4u);
    const int before = out[0]["layouts"];
    EXPECT_EQ(out[1]["layouts"], before) << "the command itself does not lay out";
    EXPECT_EQ(out[2]["layouts"], before + 1) << "laid out before the next command";
    EXPECT_EQ(out[3]["layouts"], before + 1) << "and only when something asked for it";
}

// `frames` is how many times advance() must call back for `seconds`.
struct AdvanceCase {
    const char* name;
    double seconds;
    int frames;
};

TEST_F(HostRunLoopTest, AdvanceStepsInFramesOfASixtiethAndLaysOutAfterEach) {
    CAMediaTimeSetManual(true);
    // The count is the time in sixtieths, rounded up: 0.02 s is 1.2 frames and takes 2. Zero
    // seconds still runs one frame, so pending work and layout get their turn.
    const std::vector<AdvanceCase> cases = {
        {"one second", 1.0, 60},
        {"one frame", 1.0 / 60, 1},
        {"a frame and a bit", 0.02, 2},
        {"no time", 0.0, 1},
    };
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double start = CACurrentMediaTime();
        std::vector<double> fractions;
        std::vector<double> times;
        const int layoutsBefore = view->layouts;
        // The callback gets the part of the whole advance done so far, and runs after the clock
        // has moved for that frame.
        loop.advance(c.seconds, [&](double fraction) {
            fractions.push_back(fraction);
            times.push_back(CACurrentMediaTime() - start);
            // Asks for a layout in each frame, so equal counts of layouts and frames show that a
            // pass follows every callback.
            view->setNeedsLayout();
        });
        // Ends the test on a wrong count, before back() could be called on an empty list.
        ASSERT_EQ(static_cast<int>(fractions.size()), c.frames);
        EXPECT_EQ(view->layouts - layoutsBefore, c.frames);
        EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
        // The last frame is cut short where needed: 0.02 s moves the clock by 0.02, not by two
        // whole frames, 0.033.
        EXPECT_NEAR(CACurrentMediaTime() - start, c.seconds, 1e-9);
        for (size_t i = 1; i < times.size(); ++i) {
            EXPECT_GT(times[i], times[i - 1]);
            // Within a nanosecond: the clock's readings lose digits as it runs on.
            EXPECT_LE(times[i] - times[i - 1], HostRunLoop::kFrameSeconds + 1e-9);
            EXPECT_GT(fractions[i], fractions[i - 1]);
        }
    }
    loop.advance(-1, [](double) { ADD_FAILURE() << "a negative advance ran a frame"; });
}

TEST_F(HostRunLoopTest, TimersFireInOrderAtTheFirstFrameAtOrAfterTheirTime) {
    CAMediaTimeSetManual(true);
    const double start = CACurrentMediaTime();
    std::vector<std::pair<int, double>> fired;
    // `which` and `start` are copied into the timer's function because `which` is gone once
    // record() returns; `fired` outlives the timers run here and is held by reference.
    auto record = [&](int which) {
        return [&fired, which, start] { fired.emplace_back(which, CACurrentMediaTime() - start); };
    };
    // Scheduled out of order on purpose: timer 2 is due before timer 1 and must fire first.
    loop.scheduleTimer(0.1, record(1));
    loop.scheduleTimer(0.05, record(2));
    const HostRunLoop::TimerID late = loop.scheduleTimer(0.2, record(3));
    const HostRunLoop::TimerID cancelled = loop.scheduleTimer(0.06, record(4));
    EXPECT_TRUE(loop.cancelTimer(cancelled));
    // A second cancel finds nothing pending and answers false, with no other effect.
    EXPECT_FALSE(loop.cancelTimer(cancelled));

    // Nine frames, which pass 0.05 and 0.1 but stop short of the timer at 0.2.
    loop.advance(0.15);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, 2);
    EXPECT_EQ(fired[1].first, 1);
    for (const auto& [which, at] : fired) {
        const double due = which == 2 ? 0.05 : 0.1;
        // Not before it, but for the nanosecond of rounding a timer is allowed.
        EXPECT_GE(at, due - 1e-9);
        // A timer waits for a frame, so it may run late, but by less than one frame.
        EXPECT_LT(at, due + HostRunLoop::kFrameSeconds);
    }
    // Fired and cancelled timers no longer count, which leaves the one at 0.2.
    EXPECT_EQ(loop.pendingTimerCount(), 1u);
    EXPECT_TRUE(loop.cancelTimer(late));
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(HostRunLoopTest, ATimerDueOnAFrameFiresOnThatFrameWhereverTheClockStands) {
    // Three frames added one by one can fall a rounding error short of the same 0.05 s added
    // at once; which clock readings do depends on where the clock stands.
    CAMediaTimeSetManual(true);
    // Each round starts 1.3 ms further on, besides the four frames it runs, so rounding is tried
    // at 500 different clock readings.
    for (int offset = 0; offset < 500; ++offset) {
        SCOPED_TRACE(offset);
        CAMediaTimeAdvance(0.0013);
        const double start = CACurrentMediaTime();
        double firedAt = -1;
        loop.scheduleTimer(3 * HostRunLoop::kFrameSeconds,
                           [&] { firedAt = CACurrentMediaTime() - start; });
        loop.advance(3 * HostRunLoop::kFrameSeconds);
        // -1 means that the timer has not fired. Ending the test here matters too: the timer holds
        // `firedAt` by reference and must not run in a later round.
        ASSERT_GE(firedAt, 0) << "not fired on the third frame";
        loop.advance(HostRunLoop::kFrameSeconds);
    }
}

TEST_F(HostRunLoopTest, ATimerScheduledByATimerWaitsForTheNextTurn) {
    CAMediaTimeSetManual(true);
    int inner = 0;
    // Both delays are zero, so the inner timer is due at once, yet it must wait. If it ran in the
    // same turn, a timer that kept rescheduling itself at zero would hold the turn for good.
    loop.scheduleTimer(0, [&] { loop.scheduleTimer(0, [&] { ++inner; }); });
    loop.runPendingWork();
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(loop.pendingTimerCount(), 1u);
    loop.runPendingWork();
    EXPECT_EQ(inner, 1);
}

TEST_F(HostRunLoopTest, ATimerMayCancelOneDueInTheSameTurn) {
    CAMediaTimeSetManual(true);
    bool secondRan = false;
    HostRunLoop::TimerID second = 0;
    // Reads `second` when it runs, not when it is scheduled; by then the line below has stored the
    // real ID. Both are due at the same time, and the one scheduled first runs first.
    loop.scheduleTimer(0, [&] { EXPECT_TRUE(loop.cancelTimer(second)); });
    second = loop.scheduleTimer(0, [&] { secondRan = true; });
    loop.runPendingWork();
    // A timer already due can still be cancelled by one that runs before it in the same turn, so
    // the loop must not run a batch it gathered earlier without looking again.
    EXPECT_FALSE(secondRan);
}

} // namespace

OBJC_IMPLEMENT(LayoutCounterView)
