// CAAnimationScope: the animation block being run (UIView's animateWithDuration... and
// transitionWithView...), as the device's implicit transaction holds it.
//
// While a scope is the thread's innermost one, every animatable property that changes (on a
// layer, or on a view through its layer) is recorded: an animation from the old value to the new
// one with the scope's duration, delay, curve and interaction setting is attached to the layer
// under the property's key, replacing the one running there. The model value changes at once.
// A property changed twice inside one scope keeps one animation, to the last value. With
// beginFromCurrentState an animation starts where the one it replaces is drawn now; without it,
// from the old model value.
//
// The completion runs once, from CAAnimationClock::tick, when every animation the scope recorded
// has ended: finished is true unless one of them was replaced or removed first. A scope that
// recorded nothing completes (finished = true) at the next tick. Scopes nest; a WithoutAnimation
// guard hides every scope for its lifetime (performWithoutAnimation), and a scope opened under
// one records nothing. Main thread only.
#pragma once

#include <QuartzCore/CAAnimationValue.h>
#include <QuartzCore/CAMediaTimingFunction.h>
#include <objc/Ref.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CABasicAnimation;
class CALayer;

class CAAnimationScope {
public:
    struct Parameters {
        double duration = 0.2;
        double delay = 0;
        // nil: ease-in-ease-out.
        Ref<CAMediaTimingFunction> timingFunction;
        bool allowsUserInteraction = false;
        bool beginFromCurrentState = false;
    };

    CAAnimationScope(Parameters parameters, std::function<void(bool finished)> completion);
    ~CAAnimationScope();
    CAAnimationScope(const CAAnimationScope&) = delete;
    CAAnimationScope& operator=(const CAAnimationScope&) = delete;

    // The innermost scope of this thread, or nil (also under a WithoutAnimation guard).
    static CAAnimationScope* current();

    // Records the change of `key` on `layer`; equal values record nothing.
    void record(CALayer* layer, const std::string& key, const CAAnimationValue& from,
                const CAAnimationValue& to);
    // Attaches an animation made by the caller (a transition) with the scope's timing, counted
    // for the completion.
    void attach(CALayer* layer, const std::string& key, CABasicAnimation* animation);

    const Parameters& parameters() const { return _parameters; }

    class WithoutAnimation {
    public:
        WithoutAnimation();
        ~WithoutAnimation();
        WithoutAnimation(const WithoutAnimation&) = delete;
        WithoutAnimation& operator=(const WithoutAnimation&) = delete;
    };

private:
    struct Group;
    struct Recorded {
        Ref<CALayer> layer;
        std::string key;
        Ref<CABasicAnimation> animation;
    };

    Parameters _parameters;
    double _beginTime;
    bool _suppressed = false;
    std::shared_ptr<Group> _group;
    std::vector<Recorded> _recorded;
};
