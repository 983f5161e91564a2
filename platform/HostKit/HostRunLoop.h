// HostRunLoop: a host's frames and timers, stepped by the commands of its control channel
// (ControlChannel::serve). Between commands, and between the frames of an advance, it fires the
// timers that are due and lays out the window. While a channel is served the process works on
// the manual clock (QuartzCore/CAMediaTiming.h): time moves only when a command advances it, in
// frames of 1/60 s, so what a test sees does not depend on how fast the host runs.
//
// Main thread only; timers run on it, from inside the loop's calls.
#pragma once

#include <UIKit/UIWindow.h>
#include <objc/Ref.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class HostRunLoop {
public:
    static constexpr double kFrameSeconds = 1.0 / 60;

    using TimerID = uint64_t;

    // Lays out `window` (retained; may be nil for a loop with nothing to lay out).
    explicit HostRunLoop(UIWindow* window);
    HostRunLoop(const HostRunLoop&) = delete;
    HostRunLoop& operator=(const HostRunLoop&) = delete;

    UIWindow* window() const { return _window.get(); }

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
