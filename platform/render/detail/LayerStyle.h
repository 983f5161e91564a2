// LayerStyle: what one view draws of itself, read once per view through PresentationValues and
// resolved against the view's traits. Value type; made and used on the main thread during a
// render.
#pragma once

#include <render/detail/CornerPath.h>

#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGGeometry.h>

#include <optional>

class UITraitCollection;
class UIView;

namespace render {
class PresentationValues;
}

namespace render::detail {

struct LayerStyle {
    CGRect bounds{};
    double alpha = 1;
    UITraitCollection* traits = nullptr;
    // Present only when it would paint something (alpha above 0).
    std::optional<CGColor> background;
    double cornerRadius = 0;
    CornerCurve curve = CornerCurve::Circular;
    CACornerMask corners = kCALayerAllCorners;
    bool masksToBounds = false;
    double borderWidth = 0;
    std::optional<CGColor> border;
    // Present only when a shadow would show: opacity above 0, a colour that is not clear, and no
    // masksToBounds (which cuts the shadow away with everything else outside the bounds).
    std::optional<CGColor> shadow; // alpha already multiplied by the opacity
    CGSize shadowOffset{};
    double shadowRadius = 0;

    static LayerStyle of(UIView* view, const PresentationValues& values);

    // The layer's shadow follows its rounded rectangle rather than its content's alpha.
    bool hasShape() const { return background || border || cornerRadius > 0; }
};

} // namespace render::detail
