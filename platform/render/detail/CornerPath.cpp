#include <render/detail/CornerPath.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace render::detail {

namespace {

constexpr double kPi = std::numbers::pi;

struct Vec {
    double x, y;
};

// One corner as a local frame: `corner` is the rectangle's corner point, `in` the direction the
// outline travels along the edge before it, `out` the direction along the edge after it.
struct Corner {
    Vec corner, in, out;
    // The point `u` back along the incoming edge and `v` along the outgoing one.
    Vec at(double u, double v) const {
        return {corner.x - u * in.x + v * out.x, corner.y - u * in.y + v * out.y};
    }
};

// Shape of a smoothed corner of radius r and smoothing s (0: a plain quarter circle), in
// distances from the corner point. The incoming Bézier runs from (p, 0) through (p - a, 0) and
// (p - a - b, 0) to (q, d); the arc of radius r then takes over; the outgoing half mirrors it.
struct Smoothing {
    double p, a, b, q, d;
};

Smoothing smoothing(double r, double s) {
    const double arcAngle = kPi / 2 * (1 - s);
    // The arc's chord, measured along one edge.
    const double arcLength = std::sin(arcAngle / 2) * r * std::numbers::sqrt2;
    // Each Bézier turns the outline through the angle the shorter arc leaves over.
    const double turn = (kPi / 2 - arcAngle) / 2;
    const double c = r * std::tan(turn / 2) * std::cos(turn);
    const double d = c * std::tan(turn);
    const double p = (1 + s) * r;
    const double b = (p - arcLength - c - d) / 3;
    return {p, 2 * b, b, arcLength + d, d};
}

void addCorner(cairo_t* cr, const Corner& k, double r, double s) {
    const Smoothing m = smoothing(r, s);
    const Vec start = k.at(m.p, 0);
    cairo_line_to(cr, start.x, start.y);
    if (m.p > m.q) {
        const Vec c1 = k.at(m.p - m.a, 0), c2 = k.at(m.p - m.a - m.b, 0), end = k.at(m.q, m.d);
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    }
    const Vec centre = k.at(r, r);
    const Vec arcStart = k.at(m.q, m.d), arcEnd = k.at(m.d, m.q);
    const double a1 = std::atan2(arcStart.y - centre.y, arcStart.x - centre.x);
    double a2 = std::atan2(arcEnd.y - centre.y, arcEnd.x - centre.x);
    while (a2 < a1)
        a2 += 2 * kPi;
    cairo_arc(cr, centre.x, centre.y, r, a1, a2);
    if (m.p > m.q) {
        const Vec c1 = k.at(0, m.p - m.a - m.b), c2 = k.at(0, m.p - m.a), end = k.at(0, m.p);
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    }
}

// The smoothing a continuous corner keeps: all of it while its curve fits in half a side, less
// as the radius grows, none (a circle) at the largest radius.
double continuousSmoothing(CGRect rect, double r) {
    const double half = std::min(std::fabs(rect.size.width), std::fabs(rect.size.height)) / 2;
    if (r <= 0) return 0;
    return std::clamp(half / r - 1, 0.0, CornerPath::kContinuousExtent - 1);
}

} // namespace

double CornerPath::clampedRadius(CGRect rect, double radius) {
    if (!std::isfinite(radius) || radius <= 0) return 0;
    const double half = std::min(std::fabs(rect.size.width), std::fabs(rect.size.height)) / 2;
    return std::min(radius, half);
}

double CornerPath::curveExtent(CGRect rect, double radius, CornerCurve curve) {
    const double r = clampedRadius(rect, radius);
    if (curve == CornerCurve::Circular) return r;
    return (1 + continuousSmoothing(rect, r)) * r;
}

void CornerPath::add(cairo_t* cr, CGRect rect, double radius, CornerCurve curve,
                     CACornerMask corners) {
    rect = CGRectStandardize(rect);
    const double w = rect.size.width, h = rect.size.height;
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;
    const double r = clampedRadius(rect, radius);
    corners &= kCALayerAllCorners;
    if (r <= 0 || !corners) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, w, h);
        return;
    }
    const double s = curve == CornerCurve::Continuous ? continuousSmoothing(rect, r) : 0;
    const double x0 = rect.origin.x, y0 = rect.origin.y, x1 = x0 + w, y1 = y0 + h;
    struct Placed {
        Corner corner;
        CACornerMask bit;
    };
    const Placed placed[4] = {
        {{{x1, y0}, {1, 0}, {0, 1}}, kCALayerMaxXMinYCorner},   // top right
        {{{x1, y1}, {0, 1}, {-1, 0}}, kCALayerMaxXMaxYCorner},  // bottom right
        {{{x0, y1}, {-1, 0}, {0, -1}}, kCALayerMinXMaxYCorner}, // bottom left
        {{{x0, y0}, {0, -1}, {1, 0}}, kCALayerMinXMinYCorner},  // top left
    };
    const double p = (1 + s) * r;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, corners & kCALayerMinXMinYCorner ? x0 + p : x0, y0);
    for (const Placed& k : placed) {
        if (corners & k.bit)
            addCorner(cr, k.corner, r, s);
        else
            cairo_line_to(cr, k.corner.corner.x, k.corner.corner.y);
    }
    cairo_close_path(cr);
}

} // namespace render::detail
