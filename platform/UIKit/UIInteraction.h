// UIInteraction: behaviour added to a view as a whole (addInteraction), such as a context menu,
// rather than by subclassing it. A view holds its interactions strongly, in the order added; an
// interaction belongs to one view at a time and sees it weakly. The view tells the interaction
// before and after it moves (willMoveToView: with the new view or nil, then didMoveToView:), so
// that it can put its recognisers on the view and take them off again. Main thread only.
#pragma once

#include <objc/NSObject.h>
#include <objc/Weak.h>

class UIView;

class UIInteraction : public NSObject {
    OBJC_CLASS(UIInteraction, NSObject)

    // The view it was added to, or nil.
    UIView* view() const { return _view.get(); }

    // Registered as "willMoveToView:" and "didMoveToView:"; the defaults do nothing.
    virtual void willMoveToView(UIView* view) {}
    virtual void didMoveToView(UIView* view) {}

private:
    friend class UIView;
    Weak<UIView> _view;
};
