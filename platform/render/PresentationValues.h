// PresentationValues: where the renderer reads every animatable property of a view and its layer.
//
// The renderer never reads these properties from the model directly: it asks one of these
// objects, one accessor per property. The base class answers with the model's values, the tree
// as it stands now; an animation system subclasses it to answer with presentation values
// sampled at the moment being drawn, and overrides only what it animates.
//
// Accessors are called on the main thread, during a render, for views of the tree being drawn
// (never nil). Colours returned are borrowed from the view or layer and must stay alive for the
// render.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGGeometry.h>

#include <optional>

class CALayer;
class UIColor;
class UIImage;
class UIView;

namespace render {

class PresentationValues {
public:
    PresentationValues() = default;
    PresentationValues(const PresentationValues&) = delete;
    PresentationValues& operator=(const PresentationValues&) = delete;
    virtual ~PresentationValues() = default;

    // The model's values; lives until the process ends.
    static const PresentationValues& model();

    // Geometry of the view.
    virtual CGRect bounds(UIView* view) const;
    virtual CGPoint center(UIView* view) const;
    virtual CGAffineTransform transform(UIView* view) const;
    virtual CGFloat alpha(UIView* view) const;
    // nil draws no background.
    virtual UIColor* backgroundColor(UIView* view) const;

    // Of the view's layer.
    virtual CGFloat cornerRadius(CALayer* layer) const;
    virtual CGFloat borderWidth(CALayer* layer) const;
    virtual std::optional<CGColor> borderColor(CALayer* layer) const;
    virtual CGFloat shadowOpacity(CALayer* layer) const;
    virtual CGSize shadowOffset(CALayer* layer) const;
    virtual CGFloat shadowRadius(CALayer* layer) const;
    virtual std::optional<CGColor> shadowColor(CALayer* layer) const;

    // A cross-dissolve under way on the view: its look before (a picture of the view's bounds)
    // fades into its look now, `progress` (0 to 1) of the way. nullopt (the model) for none.
    struct Transition {
        double progress = 1;
        UIImage* before = nullptr;
    };
    virtual std::optional<Transition> transition(UIView* view) const;

    // Around each render: values sampled for it may be kept until it ends.
    virtual void renderWillBegin() const {}
    virtual void renderDidEnd() const {}
};

} // namespace render
