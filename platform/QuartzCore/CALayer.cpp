#include <QuartzCore/CALayer.h>

#include <cstdio>

const std::string kCACornerCurveCircular = "circular";
const std::string kCACornerCurveContinuous = "continuous";

OBJC_IMPLEMENT(CALayer)

std::string CALayer::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<CALayer: %p>", static_cast<const void*>(this));
    return buf;
}
