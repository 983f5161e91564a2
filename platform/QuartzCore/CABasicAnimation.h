// CABasicAnimation: one property of a layer moving from one value to another over a stretch of
// the clock (QuartzCore/CAMediaTiming.h).
//
// The property is named by its key path ("opacity", "position", "bounds", "transform",
// "backgroundColor", "cornerRadius", "borderColor", "borderWidth", "shadowColor",
// "shadowOpacity"). Before beginTime the animation shows fromValue (the device's backwards fill
// for delayed UIView animations); from beginTime + duration on it shows toValue and the clock
// (CAAnimationClock::tick) removes it and calls its completion with finished = true. One that a
// layer replaces or removes gets finished = false, at the clock's next tick. With autoreverses
// each repeat goes there and back (twice the duration); repeatCount repeats are run (0 counts as
// one), and an infinite count never ends: it runs until it is removed. The completion is
// called at most once and released right after. Main thread, as the layers it belongs to.
#pragma once

#include <QuartzCore/CAAnimationValue.h>
#include <QuartzCore/CAMediaTimingFunction.h>
#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cmath>
#include <functional>
#include <string>

class CABasicAnimation : public NSObject {
    OBJC_CLASS(CABasicAnimation, NSObject)

    static Ref<CABasicAnimation> animationWithKeyPath(const std::string& keyPath);

    const std::string& keyPath() const { return _keyPath; }
    void setKeyPath(std::string keyPath) { _keyPath = std::move(keyPath); }
    const CAAnimationValue& fromValue() const { return _from; }
    void setFromValue(CAAnimationValue value) { _from = value; }
    const CAAnimationValue& toValue() const { return _to; }
    void setToValue(CAAnimationValue value) { _to = value; }
    // On the clock, in seconds.
    double beginTime() const { return _beginTime; }
    void setBeginTime(double time) { _beginTime = time; }
    // Negative or not-a-number durations count as 0.
    double duration() const { return _duration; }
    void setDuration(double seconds) { _duration = seconds >= 0 ? seconds : 0; }
    // Negative or not-a-number counts as 0 (once); infinity repeats until removed.
    double repeatCount() const { return _repeatCount; }
    void setRepeatCount(double count) { _repeatCount = count > 0 ? count : 0; }
    bool repeatsForever() const { return std::isinf(_repeatCount); }
    bool autoreverses() const { return _autoreverses; }
    void setAutoreverses(bool autoreverses) { _autoreverses = autoreverses; }
    // From beginTime to the end of the last repeat.
    double activeDuration() const;

    // Never nil: linear unless set.
    CAMediaTimingFunction* timingFunction() const { return _timing.get(); }
    void setTimingFunction(CAMediaTimingFunction* function);

    // False: the layer's view takes no touches while the animation runs (UIKit's default).
    bool allowsUserInteraction() const { return _allowsUserInteraction; }
    void setAllowsUserInteraction(bool allows) { _allowsUserInteraction = allows; }

    // What the layer looked like before the change, for transitions that cross-fade from it
    // (nil for property animations). Opaque to QuartzCore: the renderer knows what it holds.
    NSObject* contents() const { return _contents.get(); }
    void setContents(NSObject* contents) { _contents = contents; }

    using Completion = std::function<void(bool finished)>;
    void setCompletion(Completion completion) { _completion = std::move(completion); }
    // Calls the completion once (later calls do nothing) and lets go of it.
    void finish(bool finished);

    // The eased progress at `time`: 0 before beginTime, 1 from the end on.
    double progressAtTime(double time) const;
    CAAnimationValue valueAtTime(double time) const;
    // Within a nanosecond of the end counts as the end: a clock stepped in frames adds up its
    // steps with rounding.
    static constexpr double kEndTolerance = 1e-9;
    bool isFinishedAtTime(double time) const {
        return !repeatsForever() && time >= _beginTime + activeDuration() - kEndTolerance;
    }

    // valueAtTime, remembered for the time last asked: the clock samples every animation once
    // per frame and whoever draws the frame reads the same value again.
    const CAAnimationValue& sampledValueAtTime(double time);

private:
    std::string _keyPath;
    CAAnimationValue _from = 0.0;
    CAAnimationValue _to = 0.0;
    double _beginTime = 0;
    double _duration = 0.25;
    double _repeatCount = 0;
    bool _autoreverses = false;
    Ref<CAMediaTimingFunction> _timing;
    bool _allowsUserInteraction = false;
    Ref<NSObject> _contents;
    Completion _completion;
    bool _finished = false;
    double _sampledAt = -1;
    CAAnimationValue _sampled = 0.0;
};
