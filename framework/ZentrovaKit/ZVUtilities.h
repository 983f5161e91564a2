// ZVUtilities: small services of the framework for its panes.
//
// haptic: plays one haptic feedback, making its generator for that call alone: style 0 light,
// 1 medium, 2 heavy, 3 soft, 4 rigid impact, 5 a selection tick; any other value plays nothing.
// Main thread, as UIKit's feedback generators.
#pragma once

#include <objc/NSObject.h>

#include <cstdint>

class ZVUtilities : public NSObject {
    OBJC_CLASS(ZVUtilities, NSObject)

public:
    // The one instance of the process, made on first use (under dispatch_once) and never freed.
    static ZVUtilities* sharedInstance();

    void haptic(int64_t style);
};
