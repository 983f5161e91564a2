// TransitionSnapshots: gives UIKit's transitions (UIView::transitionWithView...) their picture
// of a view's look before the change: the view's bounds rendered at the main screen's scale as a
// UIImage. Installed when the renderer's library loads, so any process that can draw has it.
// Main thread.
#pragma once

#include <objc/Ref.h>

class NSObject;
class UIView;

namespace render {

class TransitionSnapshots {
public:
    TransitionSnapshots() = delete;

    // The view's look now (presentation values); nil when it cannot be drawn (empty bounds).
    static Ref<NSObject> snapshot(UIView* view);
    static void install();
};

} // namespace render
