#include <HostKit/HostRunLoop.h>

#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CADisplayLink.h>
#include <QuartzCore/CAMediaTiming.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A timer due within a nanosecond counts as due: the clock reaches a time by adding frame steps,
// whose sum may fall a rounding error short of the same time reached by one delay.
constexpr double kDueTolerance = 1e-9;

} // namespace

HostRunLoop::HostRunLoop(UIWindow* window) : _window(window) {}

void HostRunLoop::advance(double seconds, const std::function<void(double)>& eachFrame) {
    if (!(seconds >= 0) || std::isinf(seconds)) return;
    // Frames are counted, not accumulated, so 1 s is exactly 60 frames and rounding never adds
    // one of no length.
    const double frames = std::ceil(seconds / kFrameSeconds - 1e-9);
    const int64_t count = std::max<int64_t>(1, static_cast<int64_t>(frames));
    double done = 0;
    for (int64_t i = 1; i <= count; ++i) {
        const double target = i == count ? seconds : static_cast<double>(i) * kFrameSeconds;
        CAMediaTimeAdvance(target - done);
        done = target;
        if (eachFrame) eachFrame(seconds > 0 ? done / seconds : 1.0);
        runPendingWork();
    }
}

void HostRunLoop::runPendingWork() {
    const double now = CACurrentMediaTime();
    // Only the timers due now, collected first: one that schedules another must not make this
    // turn run forever.
    std::vector<std::pair<double, TimerID>> due;
    for (const auto& [key, action] : _timers) {
        if (key.first > now + kDueTolerance) break;
        due.push_back(key);
    }
    for (const auto& key : due) {
        auto it = _timers.find(key);
        if (it == _timers.end()) continue; // cancelled by an earlier timer of this turn
        std::function<void()> action = std::move(it->second);
        _timers.erase(it);
        action();
    }
    // Per-frame work (a scroll view settling) moves things before the animations are sampled.
    CADisplayLink::fireAll();
    // Animations that ended by now finish (their completions run) before the layout pass.
    CAAnimationClock::tick();
    if (_window) _window->layoutIfNeeded();
}

bool HostRunLoop::isAnimating() {
    return CAAnimationClock::hasRunningAnimations() || CADisplayLink::hasActiveLinks();
}

double HostRunLoop::waitUntilIdle(double limit) {
    // Measured on the clock: on the real one the animations take real time.
    const double start = CACurrentMediaTime();
    for (double waited = 0; isAnimating() && waited < limit; waited = CACurrentMediaTime() - start)
        advance(std::min(kFrameSeconds, limit - waited));
    return CACurrentMediaTime() - start;
}

HostRunLoop::TimerID HostRunLoop::scheduleTimer(double delay, std::function<void()> action) {
    const double fireAt = CACurrentMediaTime() + (delay > 0 ? delay : 0);
    const TimerID timer = _nextTimer++;
    _timers.emplace(std::make_pair(fireAt, timer), std::move(action));
    return timer;
}

bool HostRunLoop::cancelTimer(TimerID timer) {
    auto it = std::find_if(_timers.begin(), _timers.end(),
                           [timer](const auto& entry) { return entry.first.second == timer; });
    if (it == _timers.end()) return false;
    _timers.erase(it);
    return true;
}
