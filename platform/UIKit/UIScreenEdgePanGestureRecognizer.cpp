/*
 * Decides where the pan may start: near any one of the chosen edges is enough, so UIRectEdgeRight
 * on a 390-point-wide screen accepts x from 370.
 */
#include <UIKit/UIScreenEdgePanGestureRecognizer.h>

#include <UIKit/UIScreen.h>

OBJC_IMPLEMENT(UIScreenEdgePanGestureRecognizer)

bool UIScreenEdgePanGestureRecognizer::acceptsStartAt(CGPoint p) const {
    const CGSize s = UIScreen::mainScreen()->bounds().size;
    return ((_edges & UIRectEdgeLeft) && p.x <= kEdgeWidth) ||
           ((_edges & UIRectEdgeRight) && p.x >= s.width - kEdgeWidth) ||
           ((_edges & UIRectEdgeTop) && p.y <= kEdgeWidth) ||
           ((_edges & UIRectEdgeBottom) && p.y >= s.height - kEdgeWidth);
}
