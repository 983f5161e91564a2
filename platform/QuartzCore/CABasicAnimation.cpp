/*
 * Turns a clock time into the value to draw, and runs the completion once. sampledValueAtTime
 * caches the result of valueAtTime, which mixes the two end values by progressAtTime; that folds
 * the time into a single pass and then eases it. Sampling past the end never calls finish().
 */
#include <QuartzCore/CABasicAnimation.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT(CABasicAnimation)

Ref<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    Ref<CABasicAnimation> animation = alloc()->init();
    animation->_keyPath = keyPath;
    return animation;
}

void CABasicAnimation::setTimingFunction(CAMediaTimingFunction* function) {
    _timing = function;
}

void CABasicAnimation::finish(bool finished) {
    if (_finished) return;
    _finished = true;
    // Released before it runs: whatever it captured goes when it returns, and a completion that
    // starts another animation of this layer finds this one done.
    Completion completion = std::move(_completion);
    _completion = nullptr;
    if (completion) completion(finished);
}

double CABasicAnimation::activeDuration() const {
    return _duration * std::max(1.0, _repeatCount) * (_autoreverses ? 2 : 1);
}

double CABasicAnimation::progressAtTime(double time) const {
    if (time <= _beginTime) return 0;
    // A reversing animation ends where it began.
    if (!(_duration > 0) || isFinishedAtTime(time)) return _autoreverses ? 0 : 1;
    double linear = (time - _beginTime) / _duration;
    if (_repeatCount > 0 || _autoreverses) {
        // With duration 2 and autoreverses, 3 seconds in gives 1.5, mirrored below to 0.5 on the
        // way back.
        linear = std::fmod(linear, _autoreverses ? 2.0 : 1.0);
        if (linear > 1) linear = 2 - linear;
    }
    return _timing ? _timing->progressAtTime(linear) : linear;
}

CAAnimationValue CABasicAnimation::valueAtTime(double time) const {
    const double p = progressAtTime(time);
    // Values of different kinds interpolate to `_to`, so this keeps `_from` showing until the
    // start.
    if (p == 0) return _from;
    if (p == 1) return _to;
    return CAAnimationValueInterpolate(_from, _to, p);
}

const CAAnimationValue& CABasicAnimation::sampledValueAtTime(double time) {
    if (time != _sampledAt) {
        _sampled = valueAtTime(time);
        _sampledAt = time;
    }
    return _sampled;
}
