// UIResponder: the responder chain and the touch entry points.
//
// The touch members are virtual, and registered under their selectors ("touchesBegan:withEvent:",
// "touchesMoved:withEvent:", "touchesEnded:withEvent:", "touchesCancelled:withEvent:") so that
// touch delivery sends them through objc_msgSend and a hook sees them. The default of each hands
// the call on to nextResponder(), as on the device. Main thread only.
#pragma once

#include <UIKit/UIEvent.h>
#include <UIKit/UITouch.h>
#include <objc/NSObject.h>

class UIResponder : public NSObject {
    OBJC_CLASS(UIResponder, NSObject)

    // The next object up the chain, or nil: a view's controller (for its root view) or its
    // superview; a controller's view's superview.
    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event);
};
