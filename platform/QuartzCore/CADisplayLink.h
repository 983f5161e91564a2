// CADisplayLink: work done once per frame, as the device's display link calls it.
//
// A link made with a handler does nothing until it is added (addToRunLoop); from then on the
// host's run loop calls fireAll() once per turn and frame, and every added link's handler runs
// with the link, whose timestamp() is the clock's time (QuartzCore/CAMediaTiming.h). A link is
// held by the frame loop while added, and let go of by invalidate(), which it may call from its
// own handler (a deceleration that has come to rest). Main thread only.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstddef>
#include <functional>

class CADisplayLink : public NSObject {
    OBJC_CLASS(CADisplayLink, NSObject)

    using Handler = std::function<void(CADisplayLink* link)>;

    // A null handler gives a link that does nothing when it fires.
    static Ref<CADisplayLink> displayLinkWithHandler(Handler handler);

    // Starts the calls; adding an added link does nothing. A link that was invalidated stays so.
    void addToRunLoop();
    void invalidate();
    bool isValid() const { return !_invalidated; }
    bool isAdded() const { return _added; }
    // The clock's time at the last call (0 before the first).
    double timestamp() const { return _timestamp; }

    // One frame: calls the handler of every link added before the call, oldest first.
    static void fireAll();
    // True while some link is added: the screen is still changing on its own.
    static bool hasActiveLinks();
    static size_t activeLinkCount();

private:
    Handler _handler;
    double _timestamp = 0;
    bool _added = false;
    bool _invalidated = false;
};
