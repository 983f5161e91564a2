/*
 * Answers what a view or layer looks like at a given moment, in the middle of its animations. Each
 * getter asks the layer for its animated value at now() and falls back to the plain property when
 * there is none. Calls between renderWillBegin and the matching renderDidEnd share one frozen
 * time, so everything drawn in a pass agrees.
 */
#include <render/AnimatedValues.h>

#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIView.h>

namespace render {

namespace {

template <class T>
std::optional<T> sampled(CALayer* layer, const char* key, double time) {
    // Layers without animations leave here, before any key lookup.
    if (!layer->hasAnimations()) return std::nullopt;
    std::optional<CAAnimationValue> v = layer->presentationValueForKey(key, time);
    // A value held as another type counts as not animated, so T must match the stored alternative
    // exactly: opacity is read as double.
    if (!v || !std::holds_alternative<T>(*v)) return std::nullopt;
    return std::get<T>(*v);
}

} // namespace

const AnimatedValues& AnimatedValues::shared() {
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit.
    static const AnimatedValues* values = new AnimatedValues;
    return *values;
}

double AnimatedValues::now() const {
    return _depth > 0 ? _time : CACurrentMediaTime();
}

void AnimatedValues::renderWillBegin() const {
    // Passes may nest: depth 0 to 1 takes the time, 1 to 2 keeps it, and only the return to 0 ends
    // it.
    if (_depth++ == 0) _time = CACurrentMediaTime();
}

void AnimatedValues::renderDidEnd() const {
    if (--_depth == 0) _colours.clear();
}

CGRect AnimatedValues::bounds(UIView* view) const {
    return sampled<CGRect>(view->layer(), "bounds", now()).value_or(view->bounds());
}
CGPoint AnimatedValues::center(UIView* view) const {
    return sampled<CGPoint>(view->layer(), "position", now()).value_or(view->center());
}
CGAffineTransform AnimatedValues::transform(UIView* view) const {
    return sampled<CGAffineTransform>(view->layer(), "transform", now())
        .value_or(view->transform());
}
CGFloat AnimatedValues::alpha(UIView* view) const {
    return sampled<double>(view->layer(), "opacity", now()).value_or(view->alpha());
}
UIColor* AnimatedValues::backgroundColor(UIView* view) const {
    std::optional<CGColor> c = sampled<CGColor>(view->layer(), "backgroundColor", now());
    if (!c) return view->backgroundColor();
    // The list keeps the new colour alive for the raw pointer returned, which holds until the
    // outermost renderDidEnd clears it.
    _colours.push_back(UIColor::colorWithCGColor(*c));
    return _colours.back().get();
}
CGFloat AnimatedValues::cornerRadius(CALayer* layer) const {
    return sampled<double>(layer, "cornerRadius", now()).value_or(layer->cornerRadius());
}
CGFloat AnimatedValues::borderWidth(CALayer* layer) const {
    return sampled<double>(layer, "borderWidth", now()).value_or(layer->borderWidth());
}
std::optional<CGColor> AnimatedValues::borderColor(CALayer* layer) const {
    // The fallback is itself optional, so an empty result means neither source has a colour.
    if (std::optional<CGColor> c = sampled<CGColor>(layer, "borderColor", now())) return c;
    return layer->borderColor();
}
CGFloat AnimatedValues::shadowOpacity(CALayer* layer) const {
    return sampled<double>(layer, "shadowOpacity", now()).value_or(layer->shadowOpacity());
}
std::optional<CGColor> AnimatedValues::shadowColor(CALayer* layer) const {
    if (std::optional<CGColor> c = sampled<CGColor>(layer, "shadowColor", now())) return c;
    return layer->shadowColor();
}

std::optional<PresentationValues::Transition> AnimatedValues::transition(UIView* view) const {
    CALayer* layer = view->layer();
    if (!layer->hasAnimations()) return std::nullopt;
    CABasicAnimation* a = layer->animationForKey("transition");
    if (!a || !a->contents() || !a->contents()->isKindOfClass(UIImage::objcClass()))
        return std::nullopt;
    const double p = a->progressAtTime(now());
    // Progress 0.25 is returned with the image; at 1 the transition is over, even if its animation
    // is still attached.
    if (p >= 1) return std::nullopt;
    return Transition{p, static_cast<UIImage*>(a->contents())};
}

} // namespace render
