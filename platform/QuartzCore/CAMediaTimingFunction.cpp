/*
 * Builds cubic timing curves and evaluates them. A curve gives x and y in terms of a parameter t,
 * so progressAtTime first solves x(t) = time numerically and then returns y at that t. Control
 * points are fixed when the function is made.
 */
#include <QuartzCore/CAMediaTimingFunction.h>

#include <algorithm>
#include <cmath>

const std::string kCAMediaTimingFunctionLinear = "linear";
const std::string kCAMediaTimingFunctionEaseIn = "easeIn";
const std::string kCAMediaTimingFunctionEaseOut = "easeOut";
const std::string kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
const std::string kCAMediaTimingFunctionDefault = "default";

OBJC_IMPLEMENT(CAMediaTimingFunction)

namespace {

// One coordinate of the cubic Bézier with end points 0 and 1 and control values p1, p2.
double bezier(double t, double p1, double p2) {
    // The end point at 0 adds no term. For ease-in-ease-out at t = 0.5, x is 0.375 * 0.42 + 0.375
    // * 0.58 + 0.125 = 0.5.
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

// The derivative of bezier() in t. At t = 0 it is 3 * p1, so a first control value of 0 starts
// flat.
double bezierSlope(double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

} // namespace

Ref<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(const std::string& name) {
    if (name == kCAMediaTimingFunctionEaseIn) return functionWithControlPoints(0.42, 0, 1, 1);
    if (name == kCAMediaTimingFunctionEaseOut) return functionWithControlPoints(0, 0, 0.58, 1);
    if (name == kCAMediaTimingFunctionEaseInEaseOut)
        return functionWithControlPoints(0.42, 0, 0.58, 1);
    if (name == kCAMediaTimingFunctionDefault) return functionWithControlPoints(0.25, 0.1, 0.25, 1);
    return functionWithControlPoints(0, 0, 1, 1);
}

Ref<CAMediaTimingFunction>
CAMediaTimingFunction::functionWithControlPoints(double c1x, double c1y, double c2x, double c2y) {
    Ref<CAMediaTimingFunction> f = alloc()->init();
    f->_c1x = std::clamp(c1x, 0.0, 1.0);
    // The y values are not clamped: a curve may overshoot, giving progress below 0 or above 1.
    f->_c1y = c1y;
    f->_c2x = std::clamp(c2x, 0.0, 1.0);
    f->_c2y = c2y;
    return f;
}

double CAMediaTimingFunction::progressAtTime(double time) const {
    // Not-a-number is replaced first because clamp would let it through.
    const double x = std::clamp(std::isnan(time) ? 0.0 : time, 0.0, 1.0);
    if (isLinear() || x == 0 || x == 1) return x;
    // x(t) rises monotonically on [0, 1] for control x in [0, 1]: Newton's steps from x, with
    // bisection where the slope is too flat to trust.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(t, _c1x, _c2x) - x;
        if (std::abs(err) < 1e-9) return bezier(t, _c1y, _c2y);
        const double slope = bezierSlope(t, _c1x, _c2x);
        if (std::abs(slope) < 1e-6) break;
        // For ease-in at x = 0.5, the first step has error 0.1575 and slope 1.185, moving t to
        // about 0.367.
        t -= err / slope;
        if (t < 0 || t > 1) break;
    }
    // Starts afresh on the full range, dropping whatever t Newton's steps reached.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        const double v = bezier(t, _c1x, _c2x);
        if (std::abs(v - x) < 1e-10) break;
        (v < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return bezier(t, _c1y, _c2y);
}
