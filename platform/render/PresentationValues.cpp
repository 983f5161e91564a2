/*
 * Answers each question by asking the view or layer on the spot. Nothing is sampled or stored, so
 * two reads in one render differ if the model changes between them.
 */
#include <render/PresentationValues.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIView.h>

namespace render {

const PresentationValues& PresentationValues::model() {
    // Allocated once and not destroyed, so references to it stay valid even while other statics
    // are torn down at exit.
    static const PresentationValues* values = new PresentationValues;
    return *values;
}

// The pointer is used unchecked, here and in the accessors below that read a view or layer, so
// callers must not pass null.
CGRect PresentationValues::bounds(UIView* view) const {
    return view->bounds();
}
CGPoint PresentationValues::center(UIView* view) const {
    return view->center();
}
CGAffineTransform PresentationValues::transform(UIView* view) const {
    return view->transform();
}
CGFloat PresentationValues::alpha(UIView* view) const {
    return view->alpha();
}
UIColor* PresentationValues::backgroundColor(UIView* view) const {
    return view->backgroundColor();
}

CGFloat PresentationValues::cornerRadius(CALayer* layer) const {
    return layer->cornerRadius();
}
CGFloat PresentationValues::borderWidth(CALayer* layer) const {
    return layer->borderWidth();
}
std::optional<CGColor> PresentationValues::borderColor(CALayer* layer) const {
    return layer->borderColor();
}
CGFloat PresentationValues::shadowOpacity(CALayer* layer) const {
    return layer->shadowOpacity();
}
CGSize PresentationValues::shadowOffset(CALayer* layer) const {
    return layer->shadowOffset();
}
CGFloat PresentationValues::shadowRadius(CALayer* layer) const {
    return layer->shadowRadius();
}
std::optional<CGColor> PresentationValues::shadowColor(CALayer* layer) const {
    return layer->shadowColor();
}

// The model holds no half-way state, so there is no earlier picture to fade from.
std::optional<PresentationValues::Transition> PresentationValues::transition(UIView*) const {
    return std::nullopt;
}

} // namespace render
