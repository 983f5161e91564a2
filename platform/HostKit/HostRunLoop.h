// HostRunLoop: a host's main loop, driven one command at a time by its control channel.
//
// run() reads one JSON command per line, hands it to the channel and writes the channel's answer
// as one line, flushed, until "quit" or the end of the input. Between commands, and between the
// frames of an advance, it fires the timers that are due and lays out the window. For the whole
// of run() the process works on the manual clock (QuartzCore/CAMediaTiming.h): time moves only
// when a command advances it, in frames of 1/60 s, so what a test sees does not depend on how
// fast the host runs. The mode in force before run() is restored when it returns.
//
// Main thread only; timers run on it, from inside the loop's calls.
#pragma once

#include <UIKit/UIWindow.h>
#include <objc/Ref.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <utility>

class ControlChannel;

class HostRunLoop {
public:
    static constexpr double kFrameSeconds = 1.0 / 60;
    // A longer line is answered with LineReader::kTooLongMessage and skipped.
    static constexpr size_t kMaxLineBytes = 1 << 20;

    using TimerID = uint64_t;

    // Lays out `window` (retained; may be nil for a loop with nothing to lay out).
    explicit HostRunLoop(UIWindow* window);
    HostRunLoop(const HostRunLoop&) = delete;
    HostRunLoop& operator=(const HostRunLoop&) = delete;

    UIWindow* window() const { return _window.get(); }

    // Serves `channel` from `in` to `out` until it asks to quit or the input ends. Returns the
    // process's exit status: 0.
    int run(std::istream& in, std::ostream& out, ControlChannel& channel);

    // Steps the clock by `seconds` in frames of kFrameSeconds (the last one shorter). After each
    // step `eachFrame` (when given) runs with the fraction of `seconds` elapsed so far (1 after
    // the last frame), then due timers fire and the window is laid out. A step of 0 is one frame
    // of no time. Negative or non-finite values do nothing. Works on whichever clock is in force:
    // on the real clock the steps take no time.
    void advance(double seconds, const std::function<void(double fraction)>& eachFrame = {});

    // True while an animation or per-frame work (a CADisplayLink: a scroll view settling) is
    // running: the screen changes on its own as the clock moves.
    static bool isAnimating();
    // Advances the clock frame by frame until nothing animates or `limit` seconds have passed;
    // returns the seconds advanced.
    double waitUntilIdle(double limit);

    // Fires the timers that are due on the clock, in the order of their fire times, runs the
    // display links (QuartzCore/CADisplayLink.h), ticks the animations
    // (QuartzCore/CAAnimationClock.h: ended ones finish, their completions run), then lays out
    // the window. A timer scheduled by a firing timer waits for the next turn.
    void runPendingWork();

    // Runs `action` once, at the first turn of the loop at or after `delay` seconds (negative: 0)
    // from now on the clock. The id is for cancelTimer and never reused.
    TimerID scheduleTimer(double delay, std::function<void()> action);
    // False when the timer had already fired or was cancelled.
    bool cancelTimer(TimerID timer);
    size_t pendingTimerCount() const { return _timers.size(); }

private:
    Ref<UIWindow> _window;
    TimerID _nextTimer = 1;
    // Keyed by (fire time, id): ids break ties in the order of scheduling.
    std::map<std::pair<double, TimerID>, std::function<void()>> _timers;
};
