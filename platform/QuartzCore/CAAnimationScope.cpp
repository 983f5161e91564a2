/*
 * Turns property changes made during a block into animations that share one timing and one
 * completion. Constructing a scope pushes it on a per-thread stack, current finds it there, and
 * record builds an animation that attach times, counts and hands to the layer. The count lives in
 * a shared group, because the animations outlast the scope.
 */
#include <QuartzCore/CAAnimationScope.h>

#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>

#include <algorithm>

namespace {

// Innermost last; nullptr entries are WithoutAnimation guards.
thread_local std::vector<CAAnimationScope*> tScopes;

} // namespace

struct CAAnimationScope::Group {
    std::function<void(bool)> completion;
    int pending = 0;
    bool allFinished = true;
    bool closed = false;

    // Empties the stored completion before calling it, so a second run does nothing.
    void run() {
        std::function<void(bool)> c = std::move(completion);
        completion = nullptr;
        if (c) c(allFinished);
    }
    // Reaching zero while the scope is open does not complete it, since more changes may follow;
    // the destructor then queues the completion.
    void ended(bool finished) {
        allFinished = allFinished && finished;
        if (--pending == 0 && closed) run();
    }
};

CAAnimationScope::CAAnimationScope(Parameters parameters, std::function<void(bool)> completion)
    : _parameters(std::move(parameters)), _group(std::make_shared<Group>()) {
    // The negated test catches NaN as well as negative values.
    if (!(_parameters.duration >= 0)) _parameters.duration = 0;
    if (!(_parameters.delay >= 0)) _parameters.delay = 0;
    if (!_parameters.timingFunction)
        _parameters.timingFunction =
            CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    // Fixed once, so all the scope's animations start together: opened at 10.0 with a delay of
    // 0.5, they begin at 10.5 however late they are recorded.
    _beginTime = CACurrentMediaTime() + _parameters.delay;
    _group->completion = std::move(completion);
    // Inside performWithoutAnimation nothing animates, nested blocks included.
    _suppressed = std::find(tScopes.begin(), tScopes.end(), nullptr) != tScopes.end();
    tScopes.push_back(this);
}

CAAnimationScope::~CAAnimationScope() {
    // Removes the last entry without checking it, so scopes and guards must end in reverse order
    // of creation.
    tScopes.pop_back();
    _group->closed = true;
    if (_group->pending == 0) {
        CAAnimationClock::enqueueCompletion([group = _group] { group->run(); });
    }
}

CAAnimationScope* CAAnimationScope::current() {
    if (tScopes.empty() || !tScopes.back() || tScopes.back()->_suppressed) return nullptr;
    return tScopes.back();
}

void CAAnimationScope::record(CALayer* layer, const std::string& key, const CAAnimationValue& from,
                              const CAAnimationValue& to) {
    if (from == to || !layer) return;
    for (Recorded& r : _recorded) {
        // Reuses the animation only while the layer still runs it; if another has taken the key, a
        // new one is made. Changes 0 to 10 and then 10 to 20 give one animation from 0 to 20.
        if (r.layer.get() == layer && r.key == key && layer->animationForKey(key) == r.animation) {
            r.animation->setToValue(to);
            return;
        }
    }
    CAAnimationValue start = from;
    if (_parameters.beginFromCurrentState) {
        if (std::optional<CAAnimationValue> shown =
                layer->presentationValueForKey(key, CACurrentMediaTime()))
            start = *shown;
    }
    Ref<CABasicAnimation> animation = CABasicAnimation::animationWithKeyPath(key);
    animation->setFromValue(start);
    animation->setToValue(to);
    attach(layer, key, animation);
}

void CAAnimationScope::attach(CALayer* layer, const std::string& key, CABasicAnimation* animation) {
    if (!layer || !animation || _suppressed) return;
    animation->setBeginTime(_beginTime);
    animation->setDuration(_parameters.duration);
    animation->setTimingFunction(_parameters.timingFunction);
    animation->setAllowsUserInteraction(_parameters.allowsUserInteraction);
    // Counted before the layer gets it, so an end reported during the add, such as that of a
    // replaced animation, cannot bring the count to zero early.
    ++_group->pending;
    animation->setCompletion([group = _group](bool finished) { group->ended(finished); });
    _recorded.push_back({Ref<CALayer>(layer), key, Ref<CABasicAnimation>(animation)});
    layer->addAnimation_forKey(animation, key);
}

CAAnimationScope::WithoutAnimation::WithoutAnimation() {
    tScopes.push_back(nullptr);
}

CAAnimationScope::WithoutAnimation::~WithoutAnimation() {
    tScopes.pop_back();
}
