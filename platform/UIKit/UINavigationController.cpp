/*
 * Shows a stack of view controllers under a navigation bar, with the child controller list itself
 * as the stack and its last entry as the top. Pushes and tapped pops go through transition, which
 * places the views, makes the appearance calls and either finishes at once or slides. A swipe from
 * the left edge runs the begin, update and end steps of an interactive pop instead. Both routes
 * set _transitioning while screens move, which turns away pushes and pops and keeps layout off the
 * content frames. A pushed controller joins the list before its transition, while a popped top one
 * stays in it until the transition is over.
 */
#include <UIKit/UINavigationController.h>

#include <Foundation/NSLog.h>
#include <UIKit/UINavigationBar.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIScreenEdgePanGestureRecognizer.h>
#include <UIKit/UIStatusBar.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT_WITH_METHODS(UINavigationController)

void UINavigationController::objcMethods(Class cls) {
    objc::addMethod<&UINavigationController::initWithRootViewController>(
        cls, "initWithRootViewController:");
    objc::addMethod<&UINavigationController::pushViewController_animated>(
        cls, "pushViewController:animated:");
    objc::addMethod<&UINavigationController::popViewControllerAnimated>(
        cls, "popViewControllerAnimated:");
    objc::addMethod<&UINavigationController::handleEdgePan>(cls, "handleEdgePan:");
}

namespace {
// How far the screen below moves while the top one slides over it, as a share of the width.
constexpr CGFloat kParallax = 0.3;
// In points per second. A release faster than this to the right pops from any distance, and one
// faster to the left goes back.
constexpr CGFloat kPopVelocity = 500;
} // namespace

UINavigationController::UINavigationController() = default;
UINavigationController::~UINavigationController() = default;

UINavigationController* UINavigationController::init() {
    return static_cast<UINavigationController*>(UIViewController::init());
}

UINavigationController* UINavigationController::initWithRootViewController(UIViewController* root) {
    if (!init()) return nullptr;
    // While no view is loaded this only adds the root as a child; loadView puts its view in place
    // later.
    if (root) pushViewController_animated(root, false);
    return this;
}

UIViewController* UINavigationController::topViewController() const {
    const auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back().get();
}

UIViewController* UINavigationController::visibleViewController() const {
    UIViewController* top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

UINavigationBar* UINavigationController::navigationBar() {
    loadViewIfNeeded();
    return _bar.get();
}

CGFloat UINavigationController::statusBarOverlap() {
    UIView* v = viewIfLoaded();
    const CGFloat bar = UIStatusBar::heightForMainScreen();
    if (!v || !v->window()) return bar;
    // A null target converts to window coordinates. With a status bar of 47, a view at the
    // window's top overlaps it by 47, one at y 20 by 27 and one at y 60 not at all.
    const CGFloat y = v->convertPoint_toView({0, 0}, nullptr).y;
    return std::clamp(bar - y, 0.0, bar);
}

CGFloat UINavigationController::barHeight() {
    return statusBarOverlap() + UINavigationBar::kBarHeight;
}

CGRect UINavigationController::contentFrame() {
    const CGRect b = view()->bounds();
    // Under a translucent bar the screen runs to the top and insets its own content.
    if (_bar && _bar->isTranslucent()) return b;
    // A view of 390 by 844 under a status bar of 47 gives content at y 91, 753 high.
    const CGFloat top = statusBarOverlap() + UINavigationBar::kBarHeight;
    return {{0, top}, {b.size.width, std::max(0.0, b.size.height - top)}};
}

void UINavigationController::loadView() {
    Ref<UIView> v = UIView::alloc()->initWithFrame(initialViewFrame());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->setBackgroundColor(UIColor::systemBackgroundColor());
    _bar = UINavigationBar::alloc()->initWithFrame(
        {{0, 0}, {v->bounds().size.width, statusBarOverlap() + UINavigationBar::kBarHeight}});
    _bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    _bar->setNavigationController(this);
    v->addSubview(_bar);
    _edgePan = UIScreenEdgePanGestureRecognizer::alloc();
    _edgePan->initWithTarget_action(this, SELECTOR("handleEdgePan:"));
    _edgePan->setEdges(UIRectEdgeLeft);
    v->addGestureRecognizer(_edgePan);
    // The view must be set before contentFrame is called below, since that calls view(), which
    // would otherwise ask for loading again.
    setView(v);
    // Controllers pushed before the view existed were only added as children, so the top one's
    // view is put in here. Those below it wait until a pop needs them.
    if (UIViewController* top = topViewController()) {
        if (v->bounds().size.width != UIScreen::mainScreen()->bounds().size.width)
            top->setInitialViewFrame(contentFrame());
        UIView* content = top->view();
        content->setFrame(contentFrame());
        content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                     UIViewAutoresizingFlexibleHeight);
        v->insertSubview_belowSubview(content, _bar);
    }
    updateBar(topViewController());
}

void UINavigationController::viewDidLayoutSubviews() {
    const CGRect b = view()->bounds();
    _bar->setFrame({{0, 0}, {b.size.width, statusBarOverlap() + UINavigationBar::kBarHeight}});
    // During a transition the frames belong to the slide or to the finger, and placing the top
    // view here would make it jump. In a pop the top is still the leaving screen.
    if (_transitioning) return;
    if (UIViewController* top = topViewController())
        if (UIView* content = top->viewIfLoaded(); content && content->superview() == view())
            content->setFrame(contentFrame());
}

std::optional<std::string> UINavigationController::backTitleFor(UIViewController* top) const {
    const auto& stack = childViewControllers();
    auto it = std::find(stack.begin(), stack.end(), Ref<UIViewController>(top));
    std::optional<std::string> back;
    // Looked up by position, because during a pop `top` is not the last entry: leaving C in A, B,
    // C asks for B and finds A's title. The root gets nil, and so no back button.
    if (it != stack.end() && it != stack.begin()) {
        back = (*(it - 1))->title();
        if (!back) back = "Back";
    }
    return back;
}

void UINavigationController::updateBar(UIViewController* top, bool fade) {
    // Nothing is lost by returning before the bar exists: loadView calls this again once it does.
    if (!_bar) return;
    std::optional<std::string> title = top ? top->title() : std::nullopt;
    if (fade)
        _bar->beginTitleTransition(std::move(title), backTitleFor(top));
    else
        _bar->setTitle_backTitle(std::move(title), backTitleFor(top));
}

void UINavigationController::pushViewController_animated(UIViewController* controller,
                                                         bool animated) {
    if (!controller) return;
    if (_transitioning) {
        NSLog("Refusing to push %@ while a navigation transition is in progress", controller);
        return;
    }
    if (controller->parentViewController() || controller->presentingViewController() ||
        controller == this) {
        NSLog("Pushing %@, which is already on a stack or presented, is not supported", controller);
        return;
    }
    // Keeps this controller alive should a callback made on the way release it.
    Ref<UINavigationController> protector(this);
    // Taken before addChildViewController, after which topViewController is the new one.
    Ref<UIViewController> from(topViewController());
    addChildViewController(controller);
    // With no view there is nothing to move, so the push is complete once the controller is a
    // child.
    if (!isViewLoaded()) {
        controller->didMoveToParentViewController(this);
        return;
    }
    transition(from, Ref<UIViewController>(controller), nullptr, animated);
}

UIViewController* UINavigationController::popViewControllerAnimated(bool animated) {
    const auto& stack = childViewControllers();
    if (stack.size() <= 1 || _transitioning) return nullptr;
    Ref<UINavigationController> protector(this);
    Ref<UIViewController> popped = stack.back();
    Ref<UIViewController> to = stack[stack.size() - 2];
    // The caller gets a plain pointer, and removal from the parent drops the stack's reference.
    // This one keeps the controller alive after that, until another pop replaces it.
    _lastPopped = popped;
    objc_msgSend<void>(popped.get(), SELECTOR("willMoveToParentViewController:"),
                       static_cast<UIViewController*>(nullptr));
    if (!isViewLoaded()) {
        popped->removeFromParentViewController();
        return popped.get();
    }
    transition(popped, to, popped, animated);
    return popped.get();
}

std::vector<Ref<UIViewController>>
UINavigationController::popToRootViewControllerAnimated(bool animated) {
    std::vector<Ref<UIViewController>> popped;
    if (_transitioning) return popped;
    // The ones between go at once; the top one leaves as a pop does.
    while (childViewControllers().size() > 2) {
        // With A, B, C and D on the stack this takes out C, then B. D stays on top throughout, so
        // the pop that follows is a single transition from D to A.
        Ref<UIViewController> middle = childViewControllers()[childViewControllers().size() - 2];
        objc_msgSend<void>(middle.get(), SELECTOR("willMoveToParentViewController:"),
                           static_cast<UIViewController*>(nullptr));
        middle->removeFromParentViewController();
        popped.insert(popped.begin(), middle);
    }
    if (UIViewController* top = popViewControllerAnimated(animated))
        popped.insert(popped.begin(), Ref<UIViewController>(top));
    return popped;
}

std::vector<Ref<UIViewController>>
UINavigationController::childViewControllersForAppearance() const {
    // Only the top screen hears when this controller itself appears or disappears; those below it
    // stay hidden throughout.
    if (UIViewController* top = topViewController()) return {Ref<UIViewController>(top)};
    return {};
}

void UINavigationController::transition(Ref<UIViewController> from, Ref<UIViewController> to,
                                        Ref<UIViewController> popped, bool animated) {
    Ref<UINavigationController> self(this);
    UIView* container = view();
    // When this is false the stack changes with no slide and no appearance calls from here.
    const bool onScreen = container->window() != nullptr && isAppeared();
    const CGRect rest = contentFrame();
    if (rest.size.width != UIScreen::mainScreen()->bounds().size.width)
        to->setInitialViewFrame(rest);
    UIView* toView = to->view();
    // The caller may be inside an animation block of its own, where the starting place would
    // animate too.
    UIView::performWithoutAnimation([&] {
        toView->setFrame(rest);
        toView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                    UIViewAutoresizingFlexibleHeight);
        // A pop's screen goes under the leaving one, to be uncovered; a push's goes directly under
        // the bar and so over the old one.
        if (popped && from && from->viewIfLoaded())
            container->insertSubview_belowSubview(toView, from->viewIfLoaded());
        else
            container->insertSubview_belowSubview(toView, _bar);
    });
    UIView* fromView = from ? from->viewIfLoaded() : nullptr;
    const bool slides = animated && onScreen && fromView;
    // The bar first: what the screens do in their appearance calls to the bar's title applies to
    // the cross-fade.
    updateBar(to, slides);
    if (onScreen) {
        if (from) from->beginAppearanceTransition_animated(false, animated);
        to->beginAppearanceTransition_animated(true, animated);
    }
    // Settles layout at the resting frame before the views are moved to their starting places, so
    // that none of it is caught up in the slide.
    container->layoutIfNeeded();

    const bool forward = !popped;
    // Runs at once when nothing slides, otherwise as the animation's completion, after this method
    // has returned; it therefore holds its own references to the controllers it uses.
    auto finish = [self, from, to, popped, onScreen, forward, rest](bool) {
        if (from)
            if (UIView* fromView = from->viewIfLoaded()) {
                fromView->removeFromSuperview();
                // A slide leaves this view shifted to one side, so it is put back at rest while it
                // is out of sight.
                UIView::performWithoutAnimation([&] { fromView->setFrame(rest); });
            }
        self->_transitioning = false;
        if (self->_bar) self->_bar->endTitleTransition(true);
        if (onScreen) {
            if (from) from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        // Comes after the appearance calls, so the popped controller is still a child when it gets
        // its last one.
        if (popped) popped->removeFromParentViewController();
        if (forward) to->didMoveToParentViewController(self);
    };
    if (!slides) {
        finish(true);
        return;
    }
    _transitioning = true;
    const CGFloat w = rest.size.width;
    // At a width of 390 a push starts the new screen at x 390 and sends the old one to -117; a pop
    // starts the new one at -117 and sends the old one to 390.
    UIView::performWithoutAnimation(
        [&] { toView->setFrame(CGRectOffset(rest, forward ? w : -w * kParallax, 0)); });
    Ref<UIView> fromRef(fromView), toRef(toView);
    UIView::animateWithDuration_delay_options_animations_completion(
        kTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut,
        [&] {
            toRef->setFrame(rest);
            fromRef->setFrame(CGRectOffset(rest, forward ? -w * kParallax : w, 0));
            self->_bar->setTitleTransitionProgress(1);
        },
        std::move(finish));
}

void UINavigationController::handleEdgePan(UIScreenEdgePanGestureRecognizer* pan) {
    Ref<UINavigationController> protector(this);
    const CGFloat w = view()->bounds().size.width;
    const CGFloat dx = pan->translationInView(view()).x;
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
        // Falls through to the update, so that the distance the finger has already covered shows
        // in the same call.
        beginInteractivePop();
        [[fallthrough]];
    case UIGestureRecognizerStateChanged:
        if (w > 0) updateInteractivePop(dx / w);
        break;
    case UIGestureRecognizerStateEnded: {
        const CGFloat v = pan->velocityInView(view()).x;
        // At a width of 390, a finger lifted at 250 pops when it is still, but goes back at a
        // velocity of -600. Lifted at 100, it pops only above 500.
        endInteractivePop(v > kPopVelocity || (dx > w / 2 && v > -kPopVelocity), v);
        break;
    }
    default:
        // A cancelled gesture puts the screens back, whatever the distance.
        endInteractivePop(false, 0);
        break;
    }
}

void UINavigationController::beginInteractivePop() {
    const auto& stack = childViewControllers();
    // A swipe at the root, during another transition or off the screen starts no new pop.
    if (_interactive || _transitioning || stack.size() <= 1 || !isViewLoaded() ||
        !view()->window() || !isAppeared())
        return;
    Ref<UIViewController> from = stack.back();
    Ref<UIViewController> to = stack[stack.size() - 2];
    UIView* fromView = from->viewIfLoaded();
    if (!fromView) return;
    // Set before to->view(), which may load the view and run that controller's code: a push or pop
    // made from there is refused.
    _transitioning = true;
    const CGRect rest = contentFrame();
    // The resting frame is stored so that the whole drag is measured from the same place.
    _interactive = InteractivePop{from, to, rest};
    UIView* toView = to->view();
    UIView::performWithoutAnimation([&] {
        toView->setFrame(CGRectOffset(rest, -rest.size.width * kParallax, 0));
        toView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                    UIViewAutoresizingFlexibleHeight);
        view()->insertSubview_belowSubview(toView, fromView);
    });
    std::optional<std::string> title = to->title();
    // Begun before the appearance calls, as in transition, so that a title they hide or show
    // counts in this cross-fade.
    _bar->beginTitleTransition(std::move(title), backTitleFor(to.get()));
    // Neither call is final yet: endInteractivePop lets them stand or turns both round.
    from->beginAppearanceTransition_animated(false, true);
    to->beginAppearanceTransition_animated(true, true);
}

void UINavigationController::updateInteractivePop(CGFloat progress) {
    if (!_interactive) return;
    progress = std::clamp<CGFloat>(progress, 0, 1);
    const CGRect rest = _interactive->rest;
    const CGFloat w = rest.size.width;
    // The frames follow the finger directly. Halfway across a width of 390 the top screen is at
    // 195 and the one below at -58.5.
    UIView::performWithoutAnimation([&] {
        if (UIView* fromView = _interactive->from->viewIfLoaded())
            fromView->setFrame(CGRectOffset(rest, w * progress, 0));
        if (UIView* toView = _interactive->to->viewIfLoaded())
            toView->setFrame(CGRectOffset(rest, -w * kParallax * (1 - progress), 0));
        _bar->setTitleTransitionProgress(progress);
    });
}

void UINavigationController::endInteractivePop(bool finish, CGFloat velocity) {
    if (!_interactive) return;
    Ref<UINavigationController> self(this);
    // A copy, because the completion still needs it after clearing _interactive.
    const InteractivePop pop = *_interactive;
    const CGRect rest = pop.rest;
    const CGFloat w = rest.size.width;
    UIView* fromView = pop.from->viewIfLoaded();
    // The rest of the way at the speed the screens were moving, never slower than a tap's pop.
    const CGFloat at = fromView ? fromView->frame().origin.x - rest.origin.x : 0;
    // With a width of 390 and the top screen at 300, finishing leaves 90 points to go and turning
    // back leaves 300.
    const CGFloat left = finish ? w - at : at;
    double duration = kTransitionDuration * (w > 0 ? left / w : 0);
    // At 900 points per second those 90 points take 0.1 seconds, used when that is shorter than
    // their share of kTransitionDuration. Only the speed counts here, not its direction.
    if (std::fabs(velocity) > 0) duration = std::min(duration, left / std::fabs(velocity));
    // A finger lifted at the very end leaves no distance, and a fast one next to no time; the
    // screens still get this long.
    duration = std::max(duration, 0.05);
    if (!finish) {
        // The screens swap roles: the one below goes away again.
        pop.to->beginAppearanceTransition_animated(false, true);
        // The top screen had been told that it was disappearing, so it now hears that it is coming
        // back. The end calls in done then close this pair.
        pop.from->beginAppearanceTransition_animated(true, true);
    }
    auto done = [self, pop, finish](bool) {
        // After a finished pop the old top leaves the view tree; after one taken back, the screen
        // that had been put under it does.
        UIView* leaving = finish ? pop.from->viewIfLoaded() : pop.to->viewIfLoaded();
        if (leaving) {
            leaving->removeFromSuperview();
            UIView::performWithoutAnimation([&] { leaving->setFrame(pop.rest); });
        }
        self->_interactive.reset();
        self->_transitioning = false;
        self->_bar->endTitleTransition(finish);
        pop.from->endAppearanceTransition();
        pop.to->endAppearanceTransition();
        if (finish) {
            self->_lastPopped = pop.from;
            // Sent only now, since the pop could still be taken back during the drag;
            // popViewControllerAnimated sends it at the start.
            objc_msgSend<void>(pop.from.get(), SELECTOR("willMoveToParentViewController:"),
                               static_cast<UIViewController*>(nullptr));
            pop.from->removeFromParentViewController();
            // With the popped controller off the list, the title and the back title are read
            // afresh, in case either changed during the drag.
            self->updateBar(pop.to.get());
        }
    };
    UIView::animateWithDuration_delay_options_animations_completion(
        duration, 0, UIViewAnimationOptionCurveEaseOut,
        [&] {
            if (UIView* f = pop.from->viewIfLoaded())
                f->setFrame(finish ? CGRectOffset(rest, w, 0) : rest);
            if (UIView* t = pop.to->viewIfLoaded())
                t->setFrame(finish ? rest : CGRectOffset(rest, -w * kParallax, 0));
            _bar->setTitleTransitionProgress(finish ? 1 : 0);
        },
        std::move(done));
}
