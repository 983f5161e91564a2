/*
 * Holds up to two child controllers and keeps their views in two columns of its own view, with a
 * separator in the gap between them. Controllers may be set before the view exists: they are then
 * only recorded as children, and loadView places their views later. Once the view is loaded, place
 * puts a new child's view in at once, and viewDidLayoutSubviews gives both columns and the
 * separator fresh frames at each layout. Changes of the secondary controller all pass through
 * setSecondary, whether they come from setViewControllers or from the registered show-detail
 * selector.
 */
#include <UIKit/UISplitViewController.h>

#include <UIKit/UIColor.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIView.h>
#include <objc/message.h>

#include <algorithm>

void UISplitViewController::objcMethods(Class cls) {
    objc::addMethod<&UISplitViewController::showDetailViewController_sender>(
        cls, "showDetailViewController:sender:");
}

OBJC_IMPLEMENT_CLASS_(UISplitViewController)

UISplitViewController::UISplitViewController() = default;
UISplitViewController::~UISplitViewController() = default;

UISplitViewController* UISplitViewController::init() {
    return static_cast<UISplitViewController*>(UIViewController::init());
}

std::vector<Ref<UIViewController>> UISplitViewController::viewControllers() const {
    std::vector<Ref<UIViewController>> controllers;
    if (_primary) controllers.push_back(_primary);
    if (_secondary) controllers.push_back(_secondary);
    return controllers;
}

// A list shorter than two clears the columns it does not name: one entry sets the primary and
// removes the secondary, an empty list removes both. Entries after the second are ignored, and a
// controller that keeps its column is left untouched.
void UISplitViewController::setViewControllers(
    const std::vector<Ref<UIViewController>>& controllers) {
    Ref<UISplitViewController> protector(this);
    Ref<UIViewController> primary = controllers.size() > 0 ? controllers[0] : nullptr;
    Ref<UIViewController> secondary = controllers.size() > 1 ? controllers[1] : nullptr;
    if (primary != _primary) {
        if (_primary) {
            if (isAppeared()) _primary->beginAppearanceTransition_animated(false, false);
            if (UIView* v = _primary->viewIfLoaded()) v->removeFromSuperview();
            if (isAppeared()) _primary->endAppearanceTransition();
            _primary->removeFromParentViewController();
        }
        _primary = primary;
        if (_primary) {
            addChildViewController(_primary);
            if (isViewLoaded()) place(_primary, primaryColumnFrame());
            _primary->didMoveToParentViewController(this);
        }
    }
    setSecondary(secondary);
}

void UISplitViewController::showDetailViewController_sender(UIViewController* controller, id) {
    if (controller) setSecondary(controller);
}

void UISplitViewController::setSecondary(UIViewController* controller) {
    if (controller == _secondary.get()) return;
    Ref<UISplitViewController> protector(this);
    Ref<UIViewController> old = _secondary;
    Ref<UIViewController> next(controller);
    // Read once, before any child is called, so that each begin of an appearance transition gets
    // its matching end even if a callback changes this controller's state.
    const bool onScreen = isViewLoaded() && isAppeared();
    if (old) {
        if (onScreen) old->beginAppearanceTransition_animated(false, false);
        if (UIView* v = old->viewIfLoaded()) v->removeFromSuperview();
        if (onScreen) old->endAppearanceTransition();
        objc_msgSend<void>(old.get(), SELECTOR("willMoveToParentViewController:"),
                           static_cast<UIViewController*>(nullptr));
        old->removeFromParentViewController();
    }
    // The old controller is fully detached before the new one is recorded, so
    // secondaryViewController() still answers the old one while the old one's disappearance calls
    // run.
    _secondary = next;
    if (!next) return;
    addChildViewController(next);
    if (isViewLoaded()) {
        if (onScreen) next->beginAppearanceTransition_animated(true, false);
        place(next, secondaryColumnFrame());
        // Laid out between begin and end, so the new view has its final frame by the time its
        // controller is told that it has appeared.
        view()->layoutIfNeeded();
        if (onScreen) next->endAppearanceTransition();
    }
    next->didMoveToParentViewController(this);
}

CGRect UISplitViewController::primaryColumnFrame() {
    const CGRect b = view()->bounds();
    return {{0, 0}, {std::min(kPrimaryColumnWidth, b.size.width), b.size.height}};
}

CGRect UISplitViewController::secondaryColumnFrame() {
    const CGRect b = view()->bounds();
    // One device pixel: at a scale of 2 it is 0.5 point, so in a view 1024 wide the secondary
    // column starts at 320.5 and is 703.5 wide. In a view of 300 both limits give 300, the primary
    // column takes it all and the secondary width is 0.
    const CGFloat hairline = 1 / UIScreen::mainScreen()->scale();
    const CGFloat x = std::min(kPrimaryColumnWidth + hairline, b.size.width);
    return {{x, 0}, {b.size.width - x, b.size.height}};
}

void UISplitViewController::place(UIViewController* controller, CGRect frame) {
    // Handed over before view() is called, since that call may be what loads the child's view.
    controller->setInitialViewFrame(frame);
    UIView* v = controller->view();
    UIView::performWithoutAnimation([&] {
        v->setFrame(frame);
        // The columns are set by hand at each layout; an autoresizing mask would change the frames
        // a second time when the parent is resized.
        v->setAutoresizingMask(UIViewAutoresizingNone);
        view()->addSubview(v);
    });
}

void UISplitViewController::loadView() {
    Ref<UIView> v = UIView::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->setBackgroundColor(UIColor::systemBackgroundColor());
    _separator = UIView::alloc()->initWithFrame(CGRectZero);
    _separator->setBackgroundColor(UIColor::separatorColor());
    _separator->setUserInteractionEnabled(false);
    v->addSubview(_separator);
    // Must come before the calls below: place and the column frames read view(), which has to be
    // this view by then.
    setView(v);
    if (_primary) place(_primary, primaryColumnFrame());
    if (_secondary) place(_secondary, secondaryColumnFrame());
}

void UISplitViewController::viewDidLayoutSubviews() {
    const CGRect primary = primaryColumnFrame();
    const CGRect secondary = secondaryColumnFrame();
    _separator->setFrame(
        {{primary.size.width, 0}, {secondary.origin.x - primary.size.width, primary.size.height}});
    // place adds each child's view on top of the others, so the separator is raised again at each
    // layout.
    view()->bringSubviewToFront(_separator);
    // A child's view is moved only while it is loaded and still sits directly in this view; one
    // that has been taken elsewhere keeps its frame.
    if (_primary)
        if (UIView* v = _primary->viewIfLoaded(); v && v->superview() == view())
            v->setFrame(primary);
    if (_secondary)
        if (UIView* v = _secondary->viewIfLoaded(); v && v->superview() == view())
            v->setFrame(secondary);
}
