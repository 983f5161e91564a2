/*
 * Stores a layer's drawing attributes and the list of animations running on it. Animatable setters
 * offer the old and new value to the current animation scope, then store the new one. Animations
 * sit in a vector in the order they were attached, and whatever takes one out also lowers the
 * blocking counts of the layer and the process. Replaced or removed ones have their completion
 * queued on the clock, while ended ones are handed back for the caller to finish.
 */
#include <QuartzCore/CALayer.h>

#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CAAnimationScope.h>
#include <QuartzCore/CABasicAnimation.h>

#include <algorithm>
#include <cstdio>

const std::string kCACornerCurveCircular = "circular";
const std::string kCACornerCurveContinuous = "continuous";

OBJC_IMPLEMENT(CALayer)

CALayer::CALayer() = default;
// The clock holds a layer while it has animations, so none are left here to finish.
CALayer::~CALayer() = default;

void CALayer::animateChange(const char* key, const CAAnimationValue& from,
                            const CAAnimationValue& to) {
    // Outside an animation block there is no scope, so nothing is recorded and the new value
    // simply takes effect.
    if (CAAnimationScope* scope = CAAnimationScope::current()) scope->record(this, key, from, to);
}

void CALayer::animateChange(const char* key, const std::optional<CGColor>& from,
                            const std::optional<CGColor>& to) {
    // Appearing or vanishing colours are not mixed: they change at once.
    if (from && to) animateChange(key, CAAnimationValue(*from), CAAnimationValue(*to));
}

void CALayer::setCornerRadius(CGFloat radius) {
    // Must come before the assignment: the field still holds the old value here, and afterwards
    // both ends of the animation would be equal.
    animateChange("cornerRadius", _cornerRadius, radius);
    _cornerRadius = radius;
}
void CALayer::setShadowOpacity(CGFloat opacity) {
    animateChange("shadowOpacity", _shadowOpacity, opacity);
    _shadowOpacity = opacity;
}
void CALayer::setShadowColor(std::optional<CGColor> color) {
    animateChange("shadowColor", _shadowColor, color);
    _shadowColor = color;
}
void CALayer::setBorderWidth(CGFloat width) {
    animateChange("borderWidth", _borderWidth, width);
    _borderWidth = width;
}
void CALayer::setBorderColor(std::optional<CGColor> color) {
    animateChange("borderColor", _borderColor, color);
    _borderColor = color;
}

void CALayer::addAnimation_forKey(CABasicAnimation* animation, const std::string& key) {
    if (!animation) return;
    Ref<CALayer> protector(this);
    // An animation of "opacity" added with an empty key is stored under "opacity", so it replaces
    // an earlier one added the same way.
    const std::string& name = key.empty() ? animation->keyPath() : key;
    Ref<CABasicAnimation> replaced;
    auto it = std::find_if(_animations.begin(), _animations.end(),
                           [&](const Entry& e) { return e.first == name; });
    if (it != _animations.end()) {
        // This reference keeps the old animation alive past the erase, until its completion is
        // queued at the end.
        replaced = it->second;
        detached(replaced);
        _animations.erase(it);
    }
    // A replacement goes to the back instead of taking the old slot, which keeps the vector
    // ordered oldest first.
    _animations.emplace_back(name, Ref<CABasicAnimation>(animation));
    if (!animation->allowsUserInteraction()) {
        ++_blockingAnimations;
        ++sBlockingAnimations;
    }
    CAAnimationClock::watch(this);
    if (replaced) finishLater(replaced);
}

CABasicAnimation* CALayer::animationForKey(const std::string& key) const {
    for (const Entry& e : _animations)
        if (e.first == key) return e.second.get();
    return nullptr;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    auto it = std::find_if(_animations.begin(), _animations.end(),
                           [&](const Entry& e) { return e.first == key; });
    if (it == _animations.end()) return;
    Ref<CALayer> protector(this);
    Ref<CABasicAnimation> removed = it->second;
    detached(removed);
    _animations.erase(it);
    finishLater(removed);
}

void CALayer::removeAllAnimations() {
    Ref<CALayer> protector(this);
    std::vector<Entry> removed = std::move(_animations);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    _animations.clear();
    // Takes off this layer's whole share at once instead of calling detached() for each entry:
    // with 2 blocking animations here and 5 in the process, 3 remain.
    sBlockingAnimations -= _blockingAnimations;
    _blockingAnimations = 0;
    for (const Entry& e : removed)
        finishLater(e.second);
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const Entry& e : _animations)
        keys.push_back(e.first);
    return keys;
}

std::optional<CAAnimationValue> CALayer::presentationValueForKey(const std::string& key,
                                                                 double time) {
    for (const Entry& e : _animations)
        if (e.first == key) return e.second->sampledValueAtTime(time);
    return std::nullopt;
}

void CALayer::sampleAnimationsAtTime(double time) {
    for (const Entry& e : _animations)
        e.second->sampledValueAtTime(time);
}

std::vector<Ref<CABasicAnimation>> CALayer::takeAnimationsEndedBy(double time) {
    std::vector<Ref<CABasicAnimation>> ended;
    for (auto it = _animations.begin(); it != _animations.end();) {
        if (it->second->isFinishedAtTime(time)) {
            // Has to run before the move below, which takes the animation out of the entry that
            // detached() reads.
            detached(it->second);
            ended.push_back(std::move(it->second));
            it = _animations.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

void CALayer::finishLater(CABasicAnimation* animation) {
    // Never from inside the call that replaced it: that may be another animation block, which
    // would take the completion's own changes for its own.
    CAAnimationClock::enqueueCompletion(
        [a = Ref<CABasicAnimation>(animation)] { a->finish(false); });
}

// Undoes the counting done in addAnimation_forKey, so it must run exactly once for an entry taken
// out. The flag is read again here: it has to keep the value it had on attaching, or the two
// counts no longer balance.
void CALayer::detached(const CABasicAnimation* animation) {
    if (!animation->allowsUserInteraction()) {
        --_blockingAnimations;
        --sBlockingAnimations;
    }
}

std::string CALayer::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<CALayer: %p>", static_cast<const void*>(this));
    return buf;
}

bool CALayer::hasEndingAnimations() const {
    // False for a layer without animations as well as for one whose animations all repeat forever.
    return std::any_of(_animations.begin(), _animations.end(),
                       [](const Entry& e) { return !e.second->repeatsForever(); });
}
