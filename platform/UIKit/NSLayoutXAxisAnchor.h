// NSLayoutXAxisAnchor: a horizontal position: left, right, leading, trailing or centre X.
// Constraints relate it only to anchors of the same kind. Main thread only.
#pragma once

#include <UIKit/NSLayoutAxisAnchor.h>

class NSLayoutXAxisAnchor : public NSLayoutAxisAnchor<NSLayoutXAxisAnchor> {
    OBJC_CLASS(NSLayoutXAxisAnchor, NSLayoutAnchor)
};
