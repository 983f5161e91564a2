// CAAnimationValue: the value an animatable layer or view property takes, and how two of them mix.
//
// One alternative per kind of property: a number (opacity, corner radius, widths), a point
// (position), a size (shadow offset), a rectangle (bounds), a transform, a resolved colour. Pure
// functions; any thread.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGGeometry.h>

#include <variant>

using CAAnimationValue = std::variant<double, CGPoint, CGSize, CGRect, CGAffineTransform, CGColor>;

// `from` at progress 0, `to` at 1, each component linearly between (progress outside [0, 1]
// extrapolates, as an overshooting curve does). Values of different kinds give `to`.
CAAnimationValue CAAnimationValueInterpolate(const CAAnimationValue& from,
                                             const CAAnimationValue& to, double progress);
