// NSLayoutYAxisAnchor: a vertical position: top, bottom or centre Y. Constraints relate it only
// to anchors of the same kind. Main thread only.
#pragma once

#include <UIKit/NSLayoutAxisAnchor.h>

class NSLayoutYAxisAnchor : public NSLayoutAxisAnchor<NSLayoutYAxisAnchor> {
    OBJC_CLASS(NSLayoutYAxisAnchor, NSLayoutAnchor)
};
