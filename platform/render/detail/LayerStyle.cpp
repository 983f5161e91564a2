/*
 * Collects what is needed to paint one view into a plain value, cleaning the numbers on the way.
 * Animatable properties come from PresentationValues, while traits, corner curve, corner mask and
 * masksToBounds are read directly from the view or its layer. Colours that would paint nothing are
 * left absent, so later code can test for presence alone.
 */
#include <render/detail/LayerStyle.h>

#include <render/PresentationValues.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIView.h>

#include <algorithm>
#include <cmath>

namespace render::detail {

namespace {

// A NaN alpha also fails the comparison and counts as invisible.
std::optional<CGColor> visible(std::optional<CGColor> color) {
    if (color && color->alpha > 0) return color;
    return std::nullopt;
}

// Replaces NaN and both infinities; negative values pass through and are clamped by the callers
// where needed.
double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0;
}

} // namespace

LayerStyle LayerStyle::of(UIView* view, const PresentationValues& values) {
    LayerStyle style;
    CALayer* layer = view->layer();
    style.bounds = values.bounds(view);
    style.alpha = values.alpha(view);
    // Set before the background, which is resolved against these traits.
    style.traits = view->traitCollection();
    if (UIColor* background = values.backgroundColor(view))
        style.background = visible(background->resolvedComponents(style.traits));
    style.cornerRadius = std::max(0.0, finiteOrZero(values.cornerRadius(layer)));
    style.curve = layer->cornerCurve() == kCACornerCurveContinuous ? CornerCurve::Continuous
                                                                   : CornerCurve::Circular;
    style.corners = layer->maskedCorners();
    style.masksToBounds = layer->masksToBounds();
    style.borderWidth = std::max(0.0, finiteOrZero(values.borderWidth(layer)));
    // A zero-width border stays absent even if it has a colour, so hasShape() does not count it.
    if (style.borderWidth > 0) style.border = visible(values.borderColor(layer));
    // Only the upper limit is clamped here; the test below drops zero and negative opacity.
    const double opacity = std::min(1.0, finiteOrZero(values.shadowOpacity(layer)));
    if (opacity > 0 && !style.masksToBounds) {
        if (std::optional<CGColor> shadow = values.shadowColor(layer)) {
            // Colour alpha 0.8 at opacity 0.5 gives 0.4.
            shadow->alpha *= opacity;
            style.shadow = visible(shadow);
        }
        // Filled in even when the shadow colour turned out absent, so style.shadow alone tells
        // whether there is a shadow to draw.
        const CGSize offset = values.shadowOffset(layer);
        style.shadowOffset = {finiteOrZero(offset.width), finiteOrZero(offset.height)};
        style.shadowRadius = std::max(0.0, finiteOrZero(values.shadowRadius(layer)));
    }
    return style;
}

} // namespace render::detail
