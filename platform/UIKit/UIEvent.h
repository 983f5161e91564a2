// UIEvent: one multi-touch event, the touches it holds and when it happened. Main thread only.
#pragma once

#include <UIKit/UITouch.h>
#include <objc/NSObject.h>

enum UIEventType : int64_t {
    UIEventTypeTouches = 0,
};

class UIEvent : public NSObject {
    OBJC_CLASS(UIEvent, NSObject)

    UIEventType type() const { return UIEventTypeTouches; }
    double timestamp() const { return _timestamp; }
    void setTimestamp(double seconds) { _timestamp = seconds; }

    const UITouchSet& allTouches() const { return _touches; }
    void setAllTouches(UITouchSet touches) { _touches = std::move(touches); }

private:
    double _timestamp = 0;
    UITouchSet _touches;
};
