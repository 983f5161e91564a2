/*
 * Offers one shared object that turns a style number into a haptic: the impact styles are passed
 * on as they are, one further number stands for a selection change, and other numbers do nothing.
 */
#include <ZentrovaKit/ZVUtilities.h>

#include <UIKit/UIImpactFeedbackGenerator.h>
#include <UIKit/UISelectionFeedbackGenerator.h>
#include <dispatch/dispatch.h>

OBJC_IMPLEMENT(ZVUtilities)

namespace {

constexpr int64_t kSelectionStyle = 5;

} // namespace

ZVUtilities* ZVUtilities::sharedInstance() {
    static dispatch_once_t once;
    static Ref<ZVUtilities> shared;
    // dispatch_once makes the object a single time even when first calls race, and the static Ref
    // keeps it alive afterwards.
    dispatch_once(&once, [] { shared = ZVUtilities::alloc()->init(); });
    return shared.get();
}

void ZVUtilities::haptic(int64_t style) {
    // The range is checked before the cast. UIKit's impact styles run from 0 to 4, which leaves 5
    // free for the selection case.
    if (style >= UIImpactFeedbackStyleLight && style <= UIImpactFeedbackStyleRigid) {
        Ref<UIImpactFeedbackGenerator> generator =
            UIImpactFeedbackGenerator::alloc()->initWithStyle(UIImpactFeedbackStyle(style));
        generator->impactOccurred();
    } else if (style == kSelectionStyle) {
        Ref<UISelectionFeedbackGenerator> generator = UISelectionFeedbackGenerator::alloc()->init();
        generator->selectionChanged();
    }
}
