// CAMediaTimingFunction: how an animation's progress follows its time, as a cubic Bézier curve
// from (0, 0) to (1, 1) through two control points, as on the device.
//
// The named functions have the device's control points: linear (0, 0, 1, 1), ease-in
// (0.42, 0, 1, 1), ease-out (0, 0, 0.58, 1), ease-in-ease-out (0.42, 0, 0.58, 1). Immutable; any
// thread.
#pragma once

#include <objc/NSObject.h>

#include <string>

extern const std::string kCAMediaTimingFunctionLinear;
extern const std::string kCAMediaTimingFunctionEaseIn;
extern const std::string kCAMediaTimingFunctionEaseOut;
extern const std::string kCAMediaTimingFunctionEaseInEaseOut;
extern const std::string kCAMediaTimingFunctionDefault;

class CAMediaTimingFunction : public NSObject {
    OBJC_CLASS(CAMediaTimingFunction, NSObject)

    // One of the names above; an unknown name gives linear.
    static Ref<CAMediaTimingFunction> functionWithName(const std::string& name);
    // x coordinates are clamped to [0, 1] so that the curve stays a function of time.
    static Ref<CAMediaTimingFunction> functionWithControlPoints(double c1x, double c1y, double c2x,
                                                                double c2y);

    // The progress at the fraction `time` of the duration (clamped to [0, 1]): the curve's y
    // where its x is `time`.
    double progressAtTime(double time) const;

    bool isLinear() const { return _c1x == _c1y && _c2x == _c2y; }

private:
    double _c1x = 0, _c1y = 0, _c2x = 1, _c2y = 1;
};
