/*
 * Blends two animation values by reducing each kind to the scalar mix: a rectangle goes through
 * its point and size, a transform through its six entries, a colour through its four channels.
 */
#include <QuartzCore/CAAnimationValue.h>

namespace {

// Not clamped: a = 10, b = 20, p = 1.2 gives 22.
double mix(double a, double b, double p) {
    return a + (b - a) * p;
}
CGPoint mix(CGPoint a, CGPoint b, double p) {
    return {mix(a.x, b.x, p), mix(a.y, b.y, p)};
}
CGSize mix(CGSize a, CGSize b, double p) {
    return {mix(a.width, b.width, p), mix(a.height, b.height, p)};
}
CGRect mix(const CGRect& a, const CGRect& b, double p) {
    return {mix(a.origin, b.origin, p), mix(a.size, b.size, p)};
}
CGAffineTransform mix(const CGAffineTransform& a, const CGAffineTransform& b, double p) {
    return {mix(a.a, b.a, p), mix(a.b, b.b, p),   mix(a.c, b.c, p),
            mix(a.d, b.d, p), mix(a.tx, b.tx, p), mix(a.ty, b.ty, p)};
}
CGColor mix(const CGColor& a, const CGColor& b, double p) {
    return {mix(a.red, b.red, p), mix(a.green, b.green, p), mix(a.blue, b.blue, p),
            mix(a.alpha, b.alpha, p)};
}

} // namespace

CAAnimationValue CAAnimationValueInterpolate(const CAAnimationValue& from,
                                             const CAAnimationValue& to, double progress) {
    // Must stay ahead of the visit, since std::get<T>(to) throws std::bad_variant_access when the
    // two hold different alternatives.
    if (from.index() != to.index()) return to;
    return std::visit(
        [&](const auto& a) -> CAAnimationValue {
            using T = std::decay_t<decltype(a)>;
            return mix(a, std::get<T>(to), progress);
        },
        from);
}
