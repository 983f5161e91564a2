// AnimatedValues: the presentation values of the running animations (QuartzCore/CABasicAnimation),
// sampled at the clock's time when a render begins, so that an animation caught half-way is drawn
// half-way. A property without an animation reads as the model's. What the default Renderer
// reads.
//
// Main thread, during a render. Colours made for a render are kept until it ends.
#pragma once

#include <render/PresentationValues.h>

#include <objc/Ref.h>

#include <vector>

namespace render {

class AnimatedValues : public PresentationValues {
public:
    // One for the process; lives until it ends.
    static const AnimatedValues& shared();

    CGRect bounds(UIView* view) const override;
    CGPoint center(UIView* view) const override;
    CGAffineTransform transform(UIView* view) const override;
    CGFloat alpha(UIView* view) const override;
    UIColor* backgroundColor(UIView* view) const override;
    CGFloat cornerRadius(CALayer* layer) const override;
    CGFloat borderWidth(CALayer* layer) const override;
    std::optional<CGColor> borderColor(CALayer* layer) const override;
    CGFloat shadowOpacity(CALayer* layer) const override;
    std::optional<CGColor> shadowColor(CALayer* layer) const override;
    std::optional<Transition> transition(UIView* view) const override;

    void renderWillBegin() const override;
    void renderDidEnd() const override;

private:
    double now() const;

    // Renders nest (a transition's snapshot is drawn while nothing else is); the time of the
    // outermost one holds.
    mutable int _depth = 0;
    mutable double _time = 0;
    mutable std::vector<Ref<UIColor>> _colours;
};

} // namespace render
