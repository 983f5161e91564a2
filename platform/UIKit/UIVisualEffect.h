// UIVisualEffect: the abstract kind of effect a UIVisualEffectView shows. The blur
// (UIBlurEffect) is the one kind there is. Immutable; any thread.
#pragma once

#include <objc/NSObject.h>

class UIVisualEffect : public NSObject {
    OBJC_CLASS(UIVisualEffect, NSObject)
};
