/*
 * Carries a modal presentation from building its views to taking them down, driven by a phase.
 * Presenting builds a container with the sheet inside, works out what lies behind and how far it
 * moves back, then slides the sheet in; the drag handler acts only once that has finished. Sheet
 * frame, dimming and push-back change together, whether an animation or a finger drives them.
 * Dismissal, animated or not, ends in one clean-up step that restores the window, unlinks the two
 * controllers and runs the completion last.
 */
#include <UIKit/UIPresentationController.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIPanGestureRecognizer.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIStatusBar.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <algorithm>

OBJC_IMPLEMENT_WITH_METHODS(UIPresentationController)

void UIPresentationController::objcMethods(Class cls) {
    objc::addMethod<&UIPresentationController::handlePan>(cls, "handlePan:");
}

namespace {
// One count for the whole process, changed only by setPhase() and the destructor.
int& runningTransitions() {
    static int count = 0;
    return count;
}
// How long the sheet takes to slide back when a pull was not far enough.
constexpr double kSnapBackDuration = 0.3;
// How far above a card's top the card below it rises when pushed back.
constexpr CGFloat kCardRise = 10;

// Interpolates each matrix entry between identity and `t`: 0 gives identity, 1 gives `t`. With a
// scale of 0.92 and an amount of 0.5, `a` is 1 + (0.92 - 1) * 0.5 = 0.96.
CGAffineTransform mix(CGAffineTransform t, CGFloat amount) {
    const CGAffineTransform i = CGAffineTransformIdentity;
    auto at = [amount](CGFloat from, CGFloat to) { return from + (to - from) * amount; };
    return {at(i.a, t.a), at(i.b, t.b), at(i.c, t.c), at(i.d, t.d), at(i.tx, t.tx), at(i.ty, t.ty)};
}
} // namespace

UIPresentationController::UIPresentationController() = default;
// An object destroyed in mid-transition must give back its count, or isAnyTransitionRunning()
// would stay true for the rest of the process.
UIPresentationController::~UIPresentationController() {
    if (isTransitioning()) --runningTransitions();
}

UIPresentationController*
UIPresentationController::initWithPresentedViewController_presentingViewController(
    UIViewController* presented, UIViewController* presenting) {
    _presented = presented;
    _presenting = presenting;
    const UIModalPresentationStyle asked =
        presented ? presented->modalPresentationStyle() : UIModalPresentationAutomatic;
    // Both full-screen styles become full screen and everything else, form sheet included, becomes
    // a page sheet. `_style` therefore holds one of two values, and the rest of the code tests for
    // just one of them.
    _style = asked == UIModalPresentationFullScreen || asked == UIModalPresentationOverFullScreen
                 ? UIModalPresentationFullScreen
                 : UIModalPresentationPageSheet;
    return this;
}

UIViewController* UIPresentationController::presentedViewController() const {
    return _presented.get();
}
UIViewController* UIPresentationController::presentingViewController() const {
    return _presenting.get();
}

bool UIPresentationController::isRegularWidth(CGFloat width) {
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    // Both tests are needed: a 390 x 844 screen turned to landscape has an 844 point wide window,
    // but its shorter side of 390 keeps it from counting as regular.
    return width >= kRegularWidth && std::min(screen.width, screen.height) >= kRegularWidth;
}

bool UIPresentationController::isAnyTransitionRunning() {
    return runningTransitions() > 0;
}

// Counts only the edges into and out of a transition, so going straight from Presenting to
// Dismissing leaves the count alone. Assigning `_phase` directly would upset it.
void UIPresentationController::setPhase(Phase phase) {
    const bool was = isTransitioning();
    _phase = phase;
    const bool now = isTransitioning();
    if (now && !was) ++runningTransitions();
    if (was && !now) --runningTransitions();
}

CGRect UIPresentationController::frameOfPresentedViewInContainerView() const {
    const CGRect b = _container ? _container->bounds() : CGRectZero;
    if (_style == UIModalPresentationFullScreen) return b;
    if (_centred) {
        // A 1180 x 820 container puts the card at (320, 100). The minimum keeps the card inside a
        // container smaller than it.
        const CGFloat w = std::min(kRegularSheetSize.width, b.size.width);
        const CGFloat h = std::min(kRegularSheetSize.height, b.size.height);
        return {{(b.size.width - w) / 2, (b.size.height - h) / 2}, {w, h}};
    }
    // With a 20 point status bar and an 800 point high container, the top is 30 and the height
    // 780, so the sheet's bottom edge lies at 810, out of sight.
    const CGFloat top = UIStatusBar::heightForMainScreen() + kSheetGap;
    // Taller than the screen by the corner radius: only the top corners show rounded.
    return {{0, top}, {b.size.width, b.size.height - top + kSheetCornerRadius}};
}

// Only the origin differs from the resting frame, so the slide moves the sheet without resizing
// its content.
CGRect UIPresentationController::offscreenFrame() const {
    CGRect f = frameOfPresentedViewInContainerView();
    f.origin.y = _container ? _container->bounds().size.height : f.size.height;
    return f;
}

void UIPresentationController::present(UIWindow* window, bool animated,
                                       std::function<void()> completion) {
    // `self` is captured by `finish` below, which keeps this object alive until the slide has
    // ended.
    Ref<UIPresentationController> self(this);
    Ref<UIViewController> presented = _presented.lock();
    Ref<UIViewController> presenting = _presenting.lock();
    setPhase(Phase::Presenting);
    const bool sheet = _style == UIModalPresentationPageSheet;
    // Has to be set before any frame is asked for, since frameOfPresentedViewInContainerView()
    // chooses between card and full-width sheet by it.
    _centred = sheet && isRegularWidth(window->bounds().size.width);
    // Below the sheet's corner radius: a card keeps its own height and all four corners.
    const CGFloat below = sheet && !_centred ? kSheetCornerRadius : 0;

    // The set-up must take effect at once, even when the caller is itself inside an animation
    // block.
    UIView::performWithoutAnimation([&] {
        _container = UIView::alloc()->initWithFrame(window->bounds());
        _container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                        UIViewAutoresizingFlexibleHeight);
        if (sheet) {
            _dimming = UIView::alloc()->initWithFrame(_container->bounds());
            _dimming->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                          UIViewAutoresizingFlexibleHeight);
            _dimming->setBackgroundColor(UIColor::blackColor());
            _dimming->setAlpha(animated ? 0 : kDimmingAlpha);
            _container->addSubview(_dimming);
        }
        _sheet = UIView::alloc()->initWithFrame(animated ? offscreenFrame()
                                                         : frameOfPresentedViewInContainerView());
        if (sheet) {
            // A sheet is content over content: its system colours take their elevated values.
            _sheet->setOverrideUserInterfaceLevel(UIUserInterfaceLevelElevated);
            _sheet->setClipsToBounds(true);
            _sheet->layer()->setCornerRadius(kSheetCornerRadius);
            _sheet->layer()->setCornerCurve(kCACornerCurveContinuous);
        }
        const CGRect rest = frameOfPresentedViewInContainerView();
        // Comes before view(), which loads the view on first use.
        if (_centred) presented->setInitialViewFrame({{0, 0}, rest.size});
        UIView* content = presented->view();
        // Leaves out the part of the sheet that hangs below the container: a 780 point sheet with
        // its top at 30 gets 770 points of content, ending at 800.
        content->setFrame({{0, 0}, {rest.size.width, rest.size.height - below}});
        content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                     UIViewAutoresizingFlexibleHeight);
        _sheet->addSubview(content);
        _container->addSubview(_sheet);
        window->addSubview(_container);
        if (sheet) {
            _pan = UIPanGestureRecognizer::alloc();
            _pan->initWithTarget_action(this, SELECTOR("handlePan:"));
            _sheet->addGestureRecognizer(_pan);
        }
        preparePushBack(window);
        if (!animated) setPushBack(1);
    });

    if (!sheet && presenting) presenting->beginAppearanceTransition_animated(false, animated);
    presented->beginAppearanceTransition_animated(true, animated);
    // Settles pending layout before the animation starts, so that only the slide is animated.
    window->layoutIfNeeded();

    auto finish = [self, presented, presenting, sheet,
                   completion = std::move(completion)](bool) mutable {
        if (!sheet && presenting) presenting->endAppearanceTransition();
        presented->endAppearanceTransition();
        // The phase changes before the completion runs, so a completion that starts another
        // transition no longer finds this one counted.
        self->setPhase(Phase::Presented);
        std::function<void()> done = std::move(completion);
        if (done) done();
    };
    if (!animated) {
        finish(true);
        return;
    }
    UIView::animateWithDuration_delay_options_animations_completion(
        kTransitionDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [this] {
            _sheet->setFrame(frameOfPresentedViewInContainerView());
            if (_dimming) _dimming->setAlpha(kDimmingAlpha);
            setPushBack(1);
        },
        std::move(finish));
}

void UIPresentationController::dismiss(bool animated, std::function<void()> completion) {
    Ref<UIPresentationController> self(this);
    Ref<UIViewController> presented = _presented.lock();
    Ref<UIViewController> presenting = _presenting.lock();
    setPhase(Phase::Dismissing);
    const bool sheet = _style == UIModalPresentationPageSheet;
    // The status bar follows the screen coming forward.
    if (Ref<UIWindow> window = _window.lock(); window && _savedStatusBarStyle)
        window->setStatusBarStyle(*_savedStatusBarStyle);
    if (presented) presented->beginAppearanceTransition_animated(false, animated);
    if (!sheet && presenting) {
        presenting->beginAppearanceTransition_animated(true, animated);
        // Lays out the returning screen before the slide uncovers it.
        if (UIWindow* w = _container ? _container->window() : nullptr) w->layoutIfNeeded();
    }
    if (!animated || !_sheet) {
        finishDismissal(std::move(completion));
        return;
    }
    UIView::animateWithDuration_delay_options_animations_completion(
        kTransitionDuration, 0,
        UIViewAnimationOptionCurveEaseIn | UIViewAnimationOptionBeginFromCurrentState,
        [this] {
            _sheet->setFrame(offscreenFrame());
            if (_dimming) _dimming->setAlpha(0);
            setPushBack(0);
        },
        [self, completion = std::move(completion)](bool) mutable {
            self->finishDismissal(std::move(completion));
        });
}

void UIPresentationController::finishDismissal(std::function<void()> completion) {
    // Clearing the presented controller's link below may drop the last other reference to this
    // object, so it holds itself until the completion has run.
    Ref<UIPresentationController> self(this);
    Ref<UIViewController> presented = _presented.lock();
    Ref<UIViewController> presenting = _presenting.lock();
    const bool sheet = _style == UIModalPresentationPageSheet;
    if (presented)
        if (UIView* content = presented->viewIfLoaded()) content->removeFromSuperview();
    if (_container) _container->removeFromSuperview();
    if (_sheet && _pan) _sheet->removeGestureRecognizer(_pan);
    restorePushBack();
    if (presented) presented->endAppearanceTransition();
    if (!sheet && presenting) presenting->endAppearanceTransition();
    setPhase(Phase::Done);
    // The link is cleared only if it still names this presented controller, so a different
    // presentation is left alone.
    if (presenting && presenting->_presentedViewController == presented)
        presenting->_presentedViewController = nullptr;
    if (presented) {
        presented->_presentingViewController = nullptr;
        presented->_presentationController = nullptr;
    }
    if (completion) completion();
}

void UIPresentationController::handlePan(UIPanGestureRecognizer* pan) {
    if (_phase != Phase::Presented || !_sheet || !_container) return;
    const CGRect rest = frameOfPresentedViewInContainerView();
    // The height in view: the card's full height, or the sheet's less the part below the
    // container.
    const CGFloat height = rest.size.height - (_centred ? 0 : kSheetCornerRadius);
    // An upward drag counts as zero, so the sheet never rises above its resting place.
    const CGFloat pulled = std::max(0.0, pan->translationInView(_container).y);
    auto follow = [&](CGFloat dy) {
        _sheet->setFrame(CGRectOffset(rest, 0, dy));
        // The share of the presentation still left: a pull of 385 on a height of 770 gives 0.5, so
        // the dimming falls to 0.2 and the view behind is half pushed back.
        const CGFloat left = std::max(0.0, 1 - dy / height);
        if (_dimming) _dimming->setAlpha(kDimmingAlpha * left);
        setPushBack(left);
    };
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
    case UIGestureRecognizerStateChanged:
        UIView::performWithoutAnimation([&] { follow(pulled); });
        break;
    case UIGestureRecognizerStateEnded:
        // For a height of 770 the distance limit is about 257 points; a fast enough flick
        // dismisses from any distance.
        if (pulled > height / 3 || pan->velocityInView(_container).y > kDismissVelocity) {
            Ref<UIViewController> presented = _presented.lock();
            // Sent by selector, so an override or hook of the dismissal sees a swipe as well. The
            // sheet stays where the finger left it until dismiss() animates it.
            objc_msgSend<void>(presented.get(),
                               SELECTOR("dismissViewControllerAnimated:completion:"), true,
                               std::function<void()>());
            break;
        }
        [[fallthrough]];
    default:
        // Also reached when the pan is cancelled. The block captures locals by reference, so it
        // has to run before this method returns.
        UIView::animateWithDuration_delay_options_animations_completion(
            kSnapBackDuration, 0, UIViewAnimationOptionBeginFromCurrentState, [&] { follow(0); },
            {});
        break;
    }
}

void UIPresentationController::preparePushBack(UIWindow* window) {
    _window = window;
    if (_style != UIModalPresentationPageSheet) return;
    Ref<UIViewController> presenting = _presenting.lock();
    // Set when the presenting controller is itself presented; its sheet is then what gets covered.
    UIPresentationController* under =
        presenting ? presenting->_presentationController.get() : nullptr;
    UIView* view = nullptr;
    CGFloat top = UIStatusBar::heightForMainScreen();
    if (under && under->_sheet) {
        view = under->_sheet.get();
        if (under->_centred)
            top = under->frameOfPresentedViewInContainerView().origin.y - kCardRise;
    } else if (!_centred) {
        UIViewController* root = window->rootViewController();
        view = root ? root->viewIfLoaded() : nullptr;
        // Only a root view placed directly in the window is pushed back.
        if (view && view->superview() != window) view = nullptr;
    }
    if (!view) return;
    _pushedBack = view;
    _pushedBackLook = {view->layer()->cornerRadius(), view->clipsToBounds()};
    // Scaled about its centre, with its top edge brought to `top`.
    const CGRect f = view->frame();
    const CGFloat s = kPushedBackScale;
    const CGFloat centreY = f.origin.y + f.size.height / 2;
    // The transform acts about the centre, so the shift must make up for the shrinking. For a view
    // at y 0, 800 high, with `top` 20: 20 + 368 - 400 = -12, and the scaled top edge lands at 400
    // - 12 - 368 = 20. The frame must be read before any push-back is applied.
    _pushedBackTransform = {s, 0, 0, s, 0, top + s * f.size.height / 2 - centreY};
    // A sheet below sits in its own container and stops here, already rounded. `_backdrop` is thus
    // set only for the root view, which restorePushBack() relies on.
    if (view->superview() != window) return;
    _backdrop = UIView::alloc()->initWithFrame(window->bounds());
    _backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                   UIViewAutoresizingFlexibleHeight);
    _backdrop->setBackgroundColor(UIColor::blackColor());
    _backdrop->setUserInteractionEnabled(false);
    // Index 0 puts the black behind all the window's other subviews.
    window->insertSubview_atIndex(_backdrop, 0);
    view->setClipsToBounds(true);
    view->layer()->setCornerRadius(kSheetCornerRadius);
    view->layer()->setCornerCurve(kCACornerCurveContinuous);
    _savedStatusBarStyle = window->statusBarStyle();
    window->setStatusBarStyle(UIStatusBarStyleLightContent);
}

// Does nothing when no view is pushed back, so callers need not check.
void UIPresentationController::setPushBack(CGFloat amount) {
    if (Ref<UIView> view = _pushedBack.lock())
        view->setTransform(mix(_pushedBackTransform, std::clamp(amount, 0.0, 1.0)));
}

void UIPresentationController::restorePushBack() {
    Ref<UIView> view = _pushedBack.lock();
    Ref<UIWindow> window = _window.lock();
    UIView::performWithoutAnimation([&] {
        if (view) {
            view->setTransform(CGAffineTransformIdentity);
            // Corners and clipping were changed only along with the backdrop, so this test must
            // come before `_backdrop` is cleared. A sheet below keeps its rounding.
            if (_backdrop) {
                view->layer()->setCornerRadius(_pushedBackLook.cornerRadius);
                view->setClipsToBounds(_pushedBackLook.clips);
            }
        }
    });
    if (_backdrop) _backdrop->removeFromSuperview();
    _backdrop = nullptr;
    if (window && _savedStatusBarStyle) window->setStatusBarStyle(*_savedStatusBarStyle);
    _savedStatusBarStyle.reset();
    _pushedBack = nullptr;
}
