// CornerPath: the outline of a layer's rounded rectangle, as Cairo paths.
//
// Circular corners are quarter circles. Continuous corners are the device's smoother curve: the
// corner starts 1.528 times the radius away from the corner point, runs in on a cubic Bézier
// whose curvature grows from zero, turns through a shorter circular arc of the radius and leaves
// on the mirror Bézier, so the edge flows into the corner without the visible kink of a circle.
// Radii are clamped as the device clamps them: never more than half the shorter side, and a
// continuous corner gives up smoothing (towards a circle) before its curve would reach past the
// middle of a side. A corner left out of the mask (the layer's maskedCorners) stays square; the
// others keep the radius and smoothing they would have with all four. Pure functions on the
// caller's Cairo context; any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <QuartzCore/CALayer.h>

#include <cairo.h>

namespace render::detail {

enum class CornerCurve { Circular, Continuous };

class CornerPath {
public:
    // How far from each corner the continuous curve starts, in radii, before clamping.
    static constexpr double kContinuousExtent = 1.528;

    // The radius actually drawn for `rect`: `radius` clamped to [0, half the shorter side]; 0 for
    // a radius that is not finite.
    static double clampedRadius(CGRect rect, double radius);
    // Distance from a corner point to where the corner's curve leaves the straight edge.
    static double curveExtent(CGRect rect, double radius, CornerCurve curve);

    // Adds the closed outline of `rect` with the `corners` rounded to `radius` to the current
    // path of `cr`, clockwise from the top edge. A radius of 0 (or no corner) gives the plain
    // rectangle; an empty rect adds nothing.
    static void add(cairo_t* cr, CGRect rect, double radius, CornerCurve curve,
                    CACornerMask corners = kCALayerAllCorners);
};

} // namespace render::detail
