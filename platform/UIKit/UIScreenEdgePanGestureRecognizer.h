// UIScreenEdgePanGestureRecognizer: a pan that must start within kEdgeWidth points of one of the
// screen's edges (`edges`, none by default: then it never begins). Main thread only.
#pragma once

#include <UIKit/UIPanGestureRecognizer.h>

using UIRectEdge = uint64_t;
inline constexpr UIRectEdge UIRectEdgeNone = 0;
inline constexpr UIRectEdge UIRectEdgeTop = 1 << 0;
inline constexpr UIRectEdge UIRectEdgeLeft = 1 << 1;
inline constexpr UIRectEdge UIRectEdgeBottom = 1 << 2;
inline constexpr UIRectEdge UIRectEdgeRight = 1 << 3;
inline constexpr UIRectEdge UIRectEdgeAll = 0xF;

class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
    OBJC_CLASS(UIScreenEdgePanGestureRecognizer, UIPanGestureRecognizer)

    static constexpr CGFloat kEdgeWidth = 20;

    UIRectEdge edges() const { return _edges; }
    void setEdges(UIRectEdge edges) { _edges = edges; }

protected:
    bool acceptsStartAt(CGPoint windowPoint) const override;

private:
    UIRectEdge _edges = UIRectEdgeNone;
};
