// Animations on the clock, haptics, presentation, navigation and the safe area.
#include "interaction_fixtures.h"

#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/NSLayoutConstraint.h>
#include <UIKit/NSLayoutXAxisAnchor.h>
#include <UIKit/NSLayoutYAxisAnchor.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImpactFeedbackGenerator.h>
#include <UIKit/UILabel.h>
#include <UIKit/UILayoutGuide.h>
#include <UIKit/UINavigationBar.h>
#include <UIKit/UINavigationController.h>
#include <UIKit/UINotificationFeedbackGenerator.h>
#include <UIKit/UISelectionFeedbackGenerator.h>
#include <UIKit/UIStatusBar.h>
#include <UIKit/UITapGestureRecognizer.h>
#include <objc/Weak.h>
#include <objc/message.h>
#include <testing/TwoPageNavigation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using interaction::LoggingController;
using interaction::WindowTest;
using Log = std::vector<std::string>;

namespace {

// The count lives outside the object, so it outlasts the recognizer and its target. A test that
// reads it must set it to zero first.
int gTaps = 0;
class TapCounter : public NSObject {
    OBJC_CLASS(TapCounter, NSObject)
    void tapped() { ++gTaps; }
};

} // namespace

// Binds the method to the selector string the gesture recognizer sends. The name here and the one
// in SELECTOR("tapped") must stay identical, or the target has no method under the name the
// recognizer sends.
void TapCounter::objcMethods(Class cls) {
    objc::addMethod<&TapCounter::tapped>(cls, "tapped");
}
OBJC_IMPLEMENT_CLASS_(TapCounter)

namespace {

// The curve's y where its x is `x`, by brute force over the parameter: an answer that does not
// share the code under test.
double bezierByScan(double x, double c1x, double c1y, double c2x, double c2y) {
    // One coordinate of a cubic Bezier whose end points are fixed at 0 and 1, so the first term
    // drops out and the last has weight 1. With a = 0.42, b = 0.58 and t = 0.5 it gives 0.1575 +
    // 0.2175 + 0.125 = 0.5, the middle of ease-in-out.
    auto coord = [](double t, double a, double b) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double best = 0, bestErr = 1e9;
    // The step in t is 0.000005. The curves passed in share y = 3t² - 2t³, whose slope is at most
    // 1.5, so one step moves y by no more than 0.0000075, far inside the caller's tolerance of
    // 1e-4. Fewer steps would eat into that margin.
    for (int i = 0; i <= 200000; ++i) {
        const double t = i / 200000.0;
        const double err = std::abs(coord(t, c1x, c2x) - x);
        if (err < bestErr) {
            bestErr = err;
            best = coord(t, c1y, c2y);
        }
    }
    return best;
}

// Reads what the screen would show now: the animated opacity if the layer has one, otherwise the
// view's own alpha. The fallback lets the same call work both during an animation and after it has
// been taken off the layer.
double shownAlpha(UIView* view) {
    std::optional<CAAnimationValue> v =
        view->layer()->presentationValueForKey("opacity", CACurrentMediaTime());
    return v ? std::get<double>(*v) : view->alpha();
}

// Gives each test a fresh 50 by 50 view at (100, 100) in the window. The touch tests rely on that
// place: a touch at (120, 120) falls inside the view. The base SetUp has to run first because the
// view is added to its window.
class AnimationTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        view = UIView::alloc()->initWithFrame(CGRectMake(100, 100, 50, 50));
        window->addSubview(view);
    }
    Ref<UIView> view;
};

TEST_F(AnimationTest, EachCurveIsSampledOnTheClockAsItsFormulaSays) {
    struct Curve {
        const char* name;
        UIViewAnimationOptions option;
        double c1x, c1y, c2x, c2y;
    };
    // With c1y = 0 and c2y = 1 in each row, the curves differ only in x. For the linear row x and
    // y are the same polynomial, so progress equals the fraction of time.
    const Curve curves[] = {
        {"ease-in-out", UIViewAnimationOptionCurveEaseInOut, 0.42, 0, 0.58, 1},
        {"ease-in", UIViewAnimationOptionCurveEaseIn, 0.42, 0, 1, 1},
        {"ease-out", UIViewAnimationOptionCurveEaseOut, 0, 0, 0.58, 1},
        {"linear", UIViewAnimationOptionCurveLinear, 0, 0, 1, 1},
    };
    for (const Curve& c : curves) {
        SCOPED_TRACE(c.name);
        // The previous curve left the model at 0. Without this reset the block would change
        // nothing and there would be no fade to sample.
        view->setAlpha(1);
        UIView::animateWithDuration_delay_options_animations_completion(
            2.0, 0, c.option, [&] { view->setAlpha(0); }, {});
        EXPECT_EQ(view->alpha(), 0) << "the model value changes at once";
        double elapsed = 0;
        for (double fraction : {0.0, 0.25, 0.5, 1.0}) {
            // Moves the clock by the difference from the last sample, as the fractions are
            // absolute: for the 2 second fade the steps are 0, 0.5, 0.5 and 1 second.
            CAMediaTimeAdvance(2.0 * fraction - elapsed);
            elapsed = 2.0 * fraction;
            const double progress = bezierByScan(fraction, c.c1x, c.c1y, c.c2x, c.c2y);
            EXPECT_NEAR(shownAlpha(view), 1 - progress, 1e-4) << "at " << fraction;
        }
        // The clock already stands at the end of the fade. A tick of no length is enough to take
        // the finished animation off the layer, so the next curve starts from a clean one.
        advance(0);
        EXPECT_FALSE(view->layer()->hasAnimations());
    }
}

// Repeats and reversals, sampled as the clock moves: a linear swing from 0 to 1 over a second.
TEST_F(AnimationTest, RepeatsAndReversalsAreSampledOnTheClockAndOnlyEndingOnesAreWaitedFor) {
    struct Row {
        const char* name;
        // A count of 0 plays once, as the first row shows, and infinity never ends.
        double repeatCount;
        bool autoreverses;
        // (seconds after the start, value shown), and whether it is there after 10 s.
        std::vector<std::pair<double, double>> samples;
        bool runsOn;
    };
    const double forever = std::numeric_limits<double>::infinity();
    // A reversal doubles the length of a cycle. In "there and back", 1.25 s is a quarter of the
    // way home, so 0.75 shows, and after 2 s the value rests at 0, where it started. In the
    // endless row 9.75 s is four cycles of 2 s plus 1.75 s, hence 0.25. Samples past the end of a
    // finite row expect its last value.
    const Row rows[] = {
        {"once", 0, false, {{0.25, 0.25}, {0.75, 0.75}, {1.5, 1}}, false},
        {"twice", 2, false, {{0.25, 0.25}, {1.25, 0.25}, {1.75, 0.75}, {2.5, 1}}, false},
        {"there and back", 0, true, {{0.5, 0.5}, {1.25, 0.75}, {1.75, 0.25}, {2.5, 0}}, false},
        {"back and forth forever",
         forever,
         true,
         {{0.25, 0.25}, {1.25, 0.75}, {2.25, 0.25}, {9.75, 0.25}},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<CABasicAnimation> swing = CABasicAnimation::animationWithKeyPath("opacity");
        swing->setFromValue(0.0);
        swing->setToValue(1.0);
        swing->setDuration(1);
        swing->setRepeatCount(row.repeatCount);
        swing->setAutoreverses(row.autoreverses);
        const double start = CACurrentMediaTime();
        // Pinning the start on the animation itself gives valueAtTime below a known zero to
        // measure from, so the times in the table are exact offsets.
        swing->setBeginTime(start);
        view->layer()->addAnimation_forKey(swing, "opacity");
        EXPECT_EQ(CAAnimationClock::hasRunningAnimations(), !row.runsOn)
            << "one that never ends is not waited for";
        for (const auto& [at, value] : row.samples) {
            // The step is worked out from the current clock and not from the previous sample, so
            // rounding does not build up along a row.
            CAMediaTimeAdvance(start + at - CACurrentMediaTime());
            // Asks the animation and not the layer, so a sample past the end, such as 1.5 s in the
            // first row, does not depend on the layer still holding it.
            const CAAnimationValue shown = swing->valueAtTime(CACurrentMediaTime());
            EXPECT_NEAR(std::get<double>(shown), value, 1e-9) << "at " << at;
        }
        // Tops the clock up to 10 s after the start, whatever the last sample was. The longest
        // finite row lasts 2 s, so only the endless one can still be on the layer.
        advance(10 - (CACurrentMediaTime() - start));
        EXPECT_EQ(view->layer()->hasAnimations(), row.runsOn);
        // Needed for the endless row, which would otherwise stay on the view's layer after the
        // loop. For the others the animation has already gone.
        view->layer()->removeAnimationForKey("opacity");
        advance(0);
    }
}

TEST_F(AnimationTest, ALaterAnimationOfTheSamePropertyReplacesTheFirst) {
    std::vector<std::string> done;
    UIView::animateWithDuration_animations_completion(
        1.0, [&] { view->setAlpha(0); },
        [&](bool finished) { done.push_back(finished ? "first YES" : "first NO"); });
    advance(0.5);
    // Must be read before the second animation is added, since that one takes over the key. The
    // clock does not move between the two readings, which is why they can be compared to 1e-9.
    const double halfway = shownAlpha(view);
    UIView::animateWithDuration_delay_options_animations_completion(
        1.0, 0, UIViewAnimationOptionBeginFromCurrentState | UIViewAnimationOptionCurveLinear,
        [&] { view->setAlpha(1); },
        [&](bool finished) { done.push_back(finished ? "second YES" : "second NO"); });
    EXPECT_TRUE(done.empty()) << "a replaced animation's completion waits for the next tick";
    EXPECT_NEAR(shownAlpha(view), halfway, 1e-9) << "it begins where the first one was";
    // Delivers the pending completion of the replaced animation without moving the clock, so the
    // second one still has its full second to run and only "first NO" may appear.
    advance(0);
    EXPECT_EQ(done, (std::vector<std::string>{"first NO"}));
    advance(1.0);
    EXPECT_EQ(done, (std::vector<std::string>{"first NO", "second YES"}));
    EXPECT_EQ(shownAlpha(view), 1);
}

TEST_F(AnimationTest, TheCompletionHoldsWhatItCapturesUntilTheAnimationEnds) {
    Ref<NSObject> captured = NSObject::alloc()->init();
    Weak<NSObject> watch(captured.get());
    bool ran = false;
    UIView::animateWithDuration_animations_completion(
        0.3,
        [&] {
            // The block has to change something. An empty one would complete at the next tick and
            // release the captured object before the check at 0.2 s.
            view->setCenter({10, 10});
        },
        [&ran, captured](bool finished) { ran = finished; });
    // Drops the test's own reference. The completion captured a copy, so from here on the weak
    // reference stays alive only if the animation is keeping that completion.
    captured = nullptr;
    // The two steps straddle the end of the 0.3 s animation: 0.2 s is still inside it and 0.4 s is
    // past it.
    advance(0.2);
    EXPECT_TRUE(watch.get()) << "still held by the running animation";
    advance(0.2);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(watch.get()) << "let go once it ran";
}

TEST_F(AnimationTest, ABlockThatChangesNothingCompletesAtTheNextTick) {
    // Adding the flag counts a call only if it reported finished, so a total of 1 means exactly
    // one completion with YES. A call with NO would leave it at 0.
    int finishedCalls = 0;
    UIView::animateWithDuration_animations_completion(
        5, [] {}, [&](bool finished) { finishedCalls += finished; });
    EXPECT_EQ(finishedCalls, 0);
    advance(0);
    EXPECT_EQ(finishedCalls, 1);
    UIView::performWithoutAnimation(
        [&] { UIView::animateWithDuration_animations(1, [&] { view->setAlpha(0.5); }); });
    EXPECT_FALSE(view->layer()->hasAnimations()) << "performWithoutAnimation hides the block";
}

TEST_F(AnimationTest, AnAnimatingViewTakesNoTouchesUnlessAllowed) {
    Ref<TapCounter> counter = TapCounter::alloc();
    Ref<UITapGestureRecognizer> tapRecognizer = UITapGestureRecognizer::alloc();
    tapRecognizer->initWithTarget_action(counter, SELECTOR("tapped"));
    view->addGestureRecognizer(tapRecognizer);
    // Both rounds use the same view and recognizer. The block toggles alpha between 1 and 0.5 so
    // that each round makes a real change; setting the same value twice would leave the second
    // round with no animation running.
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "with AllowUserInteraction" : "without");
        gTaps = 0;
        UIView::animateWithDuration_delay_options_animations_completion(
            2, 0, allow ? UIViewAnimationOptionAllowUserInteraction : 0,
            [&] { view->setAlpha(view->alpha() == 1 ? 0.5 : 1); }, {});
        Ref<UITouch> touch = touchDown({120, 120});
        touchUp(touch, {120, 120});
        EXPECT_EQ(gTaps, allow ? 1 : 0);
        // Without the option the hit test passes over the animating view and lands on the window
        // behind it, which is how the touch misses the recognizer.
        EXPECT_EQ(window->hitTest_withEvent({120, 120}, nullptr),
                  allow ? view.get() : window.get());
        // Goes past the 2 s animation. The tap that follows counts in both rounds, so the totals
        // since the reset are 0 + 1 without the option and 1 + 1 with it.
        advance(3);
        tap({120, 120});
        EXPECT_EQ(gTaps, allow ? 2 : 1) << "once it ended the view takes touches again";
    }
}

TEST_F(WindowTest, FeedbackIsRecordedInOrderWithStyleIntensityAndTime) {
    // The record is shared by all generators and outlives them, so entries left by an earlier test
    // would shift the indexes checked below.
    UIFeedbackGenerator::clearRecordedFeedback();
    Ref<UIImpactFeedbackGenerator> light =
        UIImpactFeedbackGenerator::alloc()->initWithStyle(UIImpactFeedbackStyleLight);
    light->prepare();
    light->impactOccurred();
    advance(0.5);
    Ref<UIImpactFeedbackGenerator> rigid =
        UIImpactFeedbackGenerator::alloc()->initWithStyle(UIImpactFeedbackStyleRigid);
    rigid->impactOccurredWithIntensity(2.5);
    // Sends the same method by selector, to check that the registered entry takes its
    // floating-point argument. The value 0.25 is in range and must arrive unchanged, unlike the
    // 2.5 above, which is cut to 1.
    objc_msgSend<void>(rigid.get(), SELECTOR("impactOccurredWithIntensity:"), 0.25);
    UISelectionFeedbackGenerator::alloc()->init()->selectionChanged();
    UINotificationFeedbackGenerator::alloc()->init()->notificationOccurred(
        UINotificationFeedbackTypeWarning);

    const auto& log = UIFeedbackGenerator::recordedFeedback();
    // Stops the test here if the count is off, because the lines below index the list directly.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].kind, "impact");
    EXPECT_EQ(log[0].style, "light");
    EXPECT_EQ(log[0].intensity, 1.0);
    EXPECT_NEAR(log[1].time - log[0].time, 0.5, 1e-9);
    EXPECT_EQ(log[1].style, "rigid");
    EXPECT_EQ(log[1].intensity, 1.0) << "clamped";
    EXPECT_EQ(log[2].intensity, 0.25);
    EXPECT_EQ(log[3].kind, "selection");
    // A selection has no variants, so its style is left empty instead of holding a name.
    EXPECT_FALSE(log[3].style);
    EXPECT_EQ(log[4].kind, "notification");
    EXPECT_EQ(log[4].style, "warning");
}

// Starts each test with controller A as the root of the window and an empty log. The log is shared
// by all LoggingControllers, so clearing it after the root is installed keeps A's own appearance
// out of the expected lists.
class PresentationTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        root = LoggingController::named("A");
        window->setRootViewController(root);
        LoggingController::log().clear();
    }
    Ref<LoggingController> root;
};

TEST_F(PresentationTest, APageSheetSlidesUpOverTheDimmedScreenAndDismissesInOrder) {
    Ref<LoggingController> sheet = LoggingController::named("B");
    bool presented = false;
    root->presentViewController_animated_completion(sheet, true, [&] { presented = true; });
    // Only the "will" call has been made at this point. The "did" call and the completion wait for
    // the slide to end.
    EXPECT_EQ(LoggingController::log(), Log{"B.willAppear"});
    EXPECT_TRUE(sheet->isBeingPresented());
    EXPECT_TRUE(UIApplication::sharedApplication()->isAnimatingOrTransitioning());
    EXPECT_EQ(root->presentedViewController(), sheet.get());
    EXPECT_EQ(sheet->presentingViewController(), root.get());

    UIPresentationController* pc = sheet->presentationController();
    ASSERT_TRUE(pc);
    const CGRect rest = pc->frameOfPresentedViewInContainerView();
    EXPECT_EQ(rest.origin.y,
              UIStatusBar::heightForMainScreen() + UIPresentationController::kSheetGap);
    EXPECT_EQ(pc->presentedView()->frame(), rest) << "the model is the end state at once";
    advance(0.25);
    // The layer's position is the centre of the view, so it is compared with the middle of the
    // resting frame. Halfway up, the sheet must be below its place but by less than the 844 points
    // of the screen height.
    const CGPoint shown = std::get<CGPoint>(
        *pc->presentedView()->layer()->presentationValueForKey("position", CACurrentMediaTime()));
    EXPECT_GT(shown.y, CGRectGetMidY(rest));
    EXPECT_LT(shown.y, CGRectGetMidY(rest) + 844);
    EXPECT_FALSE(presented);
    advance(0.25);
    EXPECT_TRUE(presented);
    EXPECT_EQ(LoggingController::log(), (Log{"B.willAppear", "B.didAppear"}));
    EXPECT_FALSE(UIApplication::sharedApplication()->isAnimatingOrTransitioning());
    EXPECT_EQ(pc->dimmingView()->alpha(), UIPresentationController::kDimmingAlpha);
    // The container is last among the window's subviews, which puts the sheet and its dimming
    // above the root's view.
    EXPECT_EQ(window->subviews().back().get(), pc->containerView());
    EXPECT_TRUE(sheet->view()->isDescendantOfView(window));

    // A second presentation on the same controller is refused.
    bool secondRan = false;
    Ref<LoggingController> other = LoggingController::named("C");
    root->presentViewController_animated_completion(other, false, [&] { secondRan = true; });
    // The refusal is silent: the completion does not run, the first sheet stays, and the refused
    // controller is left without a presenter, so it could still be presented elsewhere.
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(root->presentedViewController(), sheet.get());
    EXPECT_FALSE(other->presentingViewController());

    bool dismissed = false;
    sheet->dismissViewControllerAnimated_completion(true, [&] { dismissed = true; });
    EXPECT_TRUE(sheet->isBeingDismissed());
    advance(0.5);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(LoggingController::log(),
              (Log{"B.willAppear", "B.didAppear", "B.willDisappear", "B.didDisappear"}));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(sheet->presentingViewController());
    EXPECT_FALSE(sheet->view()->window());
    // Only the root's view remains, so the container and the backdrop have gone too. A leftover
    // would lie in the window after the sheet has left.
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(PresentationTest, FullScreenTellsThePresentingControllerToo) {
    Ref<LoggingController> cover = LoggingController::named("B");
    cover->setModalPresentationStyle(UIModalPresentationFullScreen);
    root->presentViewController_animated_completion(cover, false, {});
    EXPECT_EQ(cover->view()->frame(), window->bounds());
    // Dismissal is asked of the presenting controller here, while the sheet tests ask the
    // presented one; both routes end the presentation. Since the cover hides A completely, A gets
    // its own calls, with both "will" calls before both "did" calls in each direction. Without
    // animation the whole sequence finishes without advancing the clock.
    root->dismissViewControllerAnimated_completion(false, {});
    EXPECT_EQ(LoggingController::log(),
              (Log{"A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear",
                   "B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
}

// Where a view shows on screen: its frame through its transform, in window coordinates.
CGRect onScreen(UIView* view) {
    // A frame is expressed in the superview's coordinates, so the conversion starts there; a null
    // target means the window. The view must have a superview. This reads the model, so during an
    // animation it gives the end state and not the place shown.
    return view->superview()->convertRect_toView(view->frame(), nullptr);
}

// Scaled frames pass through several multiplications, so they are compared within a small
// tolerance instead of exactly.
void expectRectNear(CGRect actual, CGRect expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-6);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-6);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-6);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-6);
}

// The screen a sheet covers as the device pushes it back: 0.92 of its size, centred, its top
// just under the status bar.
CGRect pushedBack(CGRect r) {
    // For the 390 by 844 window this gives a width of 358.8, a height of 776.48 and a left edge of
    // 390 * 0.08 / 2 = 15.6, with the top at 47. The top of r is ignored: a sheet that is pushed
    // back also ends up just under the status bar.
    const CGFloat s = UIPresentationController::kPushedBackScale;
    return {{r.origin.x + r.size.width * (1 - s) / 2, UIStatusBar::heightForMainScreen()},
            {r.size.width * s, r.size.height * s}};
}

TEST_F(PresentationTest, ASheetPushesTheScreenBackUnderALightStatusBarUntilItLeaves) {
    Ref<LoggingController> sheet = LoggingController::named("B");
    root->presentViewController_animated_completion(sheet, false, {});
    UIPresentationController* pc = sheet->presentationController();
    ASSERT_TRUE(pc);
    EXPECT_EQ(pc->pushedBackView(), root->view());
    expectRectNear(onScreen(root->view()), pushedBack(window->bounds()));
    EXPECT_EQ(root->view()->layer()->cornerRadius(), UIPresentationController::kSheetCornerRadius);
    EXPECT_TRUE(root->view()->clipsToBounds());
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyleLightContent);
    ASSERT_EQ(window->subviews().size(), 3u) << "black behind the screen, the screen, the sheet";
    EXPECT_EQ(window->subviews()[0]->backgroundColor(), UIColor::blackColor());
    EXPECT_EQ(window->subviews()[0]->frame(), window->bounds());
    // The sheet has the elevated level while the screen behind keeps its own, so dynamic colours
    // can resolve differently in the two.
    EXPECT_EQ(sheet->view()->traitCollection()->userInterfaceLevel(), UIUserInterfaceLevelElevated);
    EXPECT_NE(root->view()->traitCollection()->userInterfaceLevel(), UIUserInterfaceLevelElevated);

    // Dismissing brings it forward with the sheet's slide down.
    sheet->dismissViewControllerAnimated_completion(true, {});
    // The status bar changes as soon as dismissal begins, before the clock moves, while the screen
    // itself comes forward over the transition.
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyleDefault);
    advance(UIPresentationController::kTransitionDuration / 2);
    // For a plain scale the transform's a is the horizontal factor, so halfway it must lie
    // strictly between the pushed-back scale and 1.
    const CGAffineTransform halfway = std::get<CGAffineTransform>(
        *root->view()->layer()->presentationValueForKey("transform", CACurrentMediaTime()));
    EXPECT_GT(halfway.a, UIPresentationController::kPushedBackScale);
    EXPECT_LT(halfway.a, 1);
    advance(UIPresentationController::kTransitionDuration);
    // Everything the presentation changed on the root's view has to be undone: transform, frame,
    // corners and clipping. Any of these left behind would stay visible on a screen that no longer
    // has a sheet over it.
    EXPECT_EQ(root->view()->transform(), CGAffineTransformIdentity);
    EXPECT_EQ(root->view()->frame(), window->bounds());
    EXPECT_EQ(root->view()->layer()->cornerRadius(), 0);
    EXPECT_FALSE(root->view()->clipsToBounds());
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(PresentationTest, ASheetOverASheetPushesTheFirstBackAndEachComesForwardInTurn) {
    Ref<LoggingController> list = LoggingController::named("B");
    Ref<LoggingController> picker = LoggingController::named("C");
    root->presentViewController_animated_completion(list, false, {});
    // The second sheet is presented from the first, because the root already has one and would
    // refuse another.
    list->presentViewController_animated_completion(picker, false, {});
    UIPresentationController* first = list->presentationController();
    UIPresentationController* second = picker->presentationController();
    ASSERT_TRUE(first && second);
    const CGRect rest = first->frameOfPresentedViewInContainerView();
    EXPECT_EQ(onScreen(second->presentedView()), rest) << "the new sheet takes the first's place";
    EXPECT_EQ(second->pushedBackView(), first->presentedView());
    expectRectNear(onScreen(first->presentedView()), pushedBack(rest));
    EXPECT_LT(onScreen(first->presentedView()).origin.y, rest.origin.y)
        << "the first sheet's top shows above the second";
    // The root is pushed back once, by the first sheet. The second acts on the first sheet only,
    // so the scale of the root does not compound.
    expectRectNear(onScreen(root->view()), pushedBack(window->bounds()));
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyleLightContent);

    picker->dismissViewControllerAnimated_completion(false, {});
    EXPECT_EQ(onScreen(first->presentedView()), rest);
    // One sheet is still up, so the root stays pushed back and the status bar stays light. Both
    // return to normal only when the last sheet leaves.
    expectRectNear(onScreen(root->view()), pushedBack(window->bounds()));
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyleLightContent);
    list->dismissViewControllerAnimated_completion(false, {});
    EXPECT_EQ(root->view()->frame(), window->bounds());
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyleDefault);
}

// The screen behind comes forward as the finger pulls the sheet down, and goes back with it.
TEST_F(PresentationTest, ThePulledSheetBringsTheScreenBehindForwardWithTheFinger) {
    Ref<LoggingController> sheet = LoggingController::named("B");
    root->presentViewController_animated_completion(sheet, false, {});
    UIPresentationController* pc = sheet->presentationController();
    const CGRect rest = pc->frameOfPresentedViewInContainerView();
    // The pull at which the screen behind would be fully forward. The corner radius is taken off
    // the sheet's height, so dividing by the full height would give a slightly different scale.
    const CGFloat height = rest.size.height - UIPresentationController::kSheetCornerRadius;
    const CGFloat s = UIPresentationController::kPushedBackScale;
    struct Case {
        const char* name;
        CGFloat pull;
    };
    for (const Case c : {Case{"a little", 60}, Case{"a quarter", height / 4}}) {
        SCOPED_TRACE(c.name);
        // The drag is spread over 0.6 s and leaves the finger down, so the sheet can be measured
        // while it is held. A longer or faster pull might dismiss it, and the second case needs
        // the same sheet back at rest.
        Ref<UITouch> touch = drag({195, 300}, {195, 300 + c.pull}, 0.6);
        EXPECT_NEAR(onScreen(pc->presentedView()).origin.y, rest.origin.y + c.pull, 1);
        // The scale runs linearly from the pushed-back value to 1 with the pull. At a quarter of
        // the travel it is 0.92 + 0.08 * 0.25 = 0.94.
        const CGFloat expected = s + (1 - s) * (c.pull / height);
        EXPECT_NEAR(root->view()->transform().a, expected, 0.01);
        touchUp(touch, {195, 300 + c.pull});
        frames(1);
        EXPECT_EQ(onScreen(pc->presentedView()), rest) << "not far enough: it slides back";
        EXPECT_NEAR(root->view()->transform().a, s, 1e-9);
        EXPECT_EQ(root->presentedViewController(), sheet.get());
    }
}

TEST_F(WindowTest, ANavigationPushAndPopShowTheTitlesAndTheBackButton) {
    Ref<LoggingController> first = LoggingController::named("A");
    first->setTitle("Settings");
    Ref<UINavigationController> nav =
        UINavigationController::alloc()->initWithRootViewController(first);
    window->setRootViewController(nav);
    UINavigationBar* bar = nav->navigationBar();
    EXPECT_EQ(bar->title(), "Settings");
    EXPECT_FALSE(bar->backTitle());
    EXPECT_EQ(first->navigationController(), nav.get());

    LoggingController::log().clear();
    Ref<LoggingController> second = LoggingController::named("B");
    second->setTitle("Lumiora");
    nav->pushViewController_animated(second, true);
    // The titles and the "will" calls change as the push starts; the "did" calls follow once the
    // transition time has passed.
    EXPECT_EQ(LoggingController::log(), (Log{"A.willDisappear", "B.willAppear"}));
    EXPECT_EQ(bar->title(), "Lumiora");
    EXPECT_EQ(bar->backTitle(), "Settings");
    advance(UINavigationController::kTransitionDuration);
    EXPECT_EQ(LoggingController::log(),
              (Log{"A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(nav->topViewController(), second.get());
    EXPECT_FALSE(first->view()->window()) << "the screen below leaves once covered";
    EXPECT_EQ(second->view()->frame(), nav->contentFrame());

    LoggingController::log().clear();
    // The back button has just received a new title, so the bar is laid out before the button's
    // centre is measured. With stale bounds the tap could miss it.
    bar->layoutIfNeeded();
    const CGPoint back = bar->backButton()->convertPoint_toView(
        {CGRectGetMidX(bar->backButton()->bounds()), CGRectGetMidY(bar->backButton()->bounds())},
        nullptr);
    tap(back);
    EXPECT_EQ(LoggingController::log(),
              (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(bar->title(), "Settings");
    EXPECT_FALSE(bar->backTitle());
    // The popped controller is let go by the navigation controller, so it has no parent and could
    // be pushed again.
    EXPECT_FALSE(second->parentViewController());
}

// The swipe back from the left edge: both screens follow the finger and the titles cross-fade as
// far as it has come; let go, the pop finishes or is cancelled by where and how fast it ends.
TEST_F(WindowTest, TheSwipeBackFollowsTheFingerAndFinishesOrCancels) {
    struct Case {
        const char* name;
        CGFloat to;
        double seconds;
        bool pops;
    };
    // Half of the 390-point width is 195, so 150 falls short and 300 is past it. The flick covers
    // only 120 points but at 1500 points a second, against 250 and 500 for the slow drags, so its
    // speed alone makes it pop.
    const Case cases[] = {
        {"let go short of half the width", 150, 0.6, false},
        {"let go past half the width", 300, 0.6, true},
        {"a flick", 120, 0.08, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<LoggingController> first = LoggingController::named("A");
        first->setTitle("Settings");
        Ref<UINavigationController> nav =
            UINavigationController::alloc()->initWithRootViewController(first);
        window->setRootViewController(nav);
        Ref<LoggingController> second = LoggingController::named("B");
        second->setTitle("Lumiora");
        nav->pushViewController_animated(second, false);
        // Lays out the bar and both screens before the finger lands, so that the resting frame
        // below is a settled one to measure movement from.
        window->layoutIfNeeded();
        const CGRect rest = nav->contentFrame();
        UINavigationBar* bar = nav->navigationBar();
        LoggingController::log().clear();

        // Starts 4 points from the left edge, since the gesture belongs to that edge, and keeps
        // the finger down so the half-done pop can be inspected.
        Ref<UITouch> touch = drag({4, 400}, {4 + c.to, 400}, c.seconds);
        EXPECT_TRUE(nav->isInteractivelyPopping());
        EXPECT_EQ(LoggingController::log(), (Log{"B.willDisappear", "A.willAppear"}));
        // The screen may trail the finger by up to 12 points. The title checks below use this
        // measured distance and not the finger's, which lets them hold to 1e-9.
        const CGFloat moved = second->view()->frame().origin.x - rest.origin.x;
        EXPECT_NEAR(moved, c.to, 12) << "the top screen is under the finger";
        EXPECT_TRUE(first->view()->isDescendantOfView(window));
        EXPECT_LT(first->view()->frame().origin.x, 0);
        // The screen underneath moves more slowly than the one on top: it starts at most 30% of
        // the width to the left, 117 points for a width of 390, and drifts towards 0 as the finger
        // advances.
        EXPECT_GT(first->view()->frame().origin.x, -rest.size.width * 0.3);
        ASSERT_TRUE(bar->outgoingTitleLabel());
        EXPECT_EQ(bar->outgoingTitleLabel()->text(), "Lumiora");
        EXPECT_EQ(bar->titleLabel()->text(), "Settings");
        // The fade follows distance, not time. With the top screen 150 points along, the incoming
        // title is at 150 / 390, about 0.38, and the outgoing one at about 0.62.
        EXPECT_NEAR(bar->titleLabel()->alpha(), moved / rest.size.width, 1e-9);
        EXPECT_NEAR(bar->outgoingTitleLabel()->alpha(), 1 - moved / rest.size.width, 1e-9);
        EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "no pop under the finger";

        touchUp(touch, {4 + c.to, 400});
        frames(1);
        EXPECT_FALSE(nav->isInteractivelyPopping());
        EXPECT_FALSE(bar->outgoingTitleLabel());
        EXPECT_EQ(bar->titleLabel()->alpha(), 1);
        if (c.pops) {
            EXPECT_EQ(nav->topViewController(), first.get());
            EXPECT_FALSE(second->parentViewController());
            EXPECT_FALSE(second->view()->window());
            EXPECT_EQ(first->view()->frame(), rest);
            EXPECT_EQ(bar->title(), "Settings");
            EXPECT_FALSE(bar->backTitle());
            // The swipe logs the same sequence as a tap on the back button; only the moment of the
            // "did" calls depends on when the finger lifts.
            EXPECT_EQ(LoggingController::log(),
                      (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
        } else {
            EXPECT_EQ(nav->topViewController(), second.get());
            EXPECT_EQ(second->view()->frame(), rest);
            EXPECT_FALSE(first->view()->window());
            EXPECT_EQ(bar->title(), "Lumiora");
            EXPECT_EQ(bar->backTitle(), "Settings");
            // A cancelled pop cannot take back the "will" calls already made, so each controller
            // gets the opposite pair: A is told it disappears again and B that it appears. B never
            // gets didDisappear and A never gets didAppear.
            EXPECT_EQ(LoggingController::log(),
                      (Log{"B.willDisappear", "A.willAppear", "A.willDisappear", "B.willAppear",
                           "B.didAppear", "A.didDisappear"}));
        }
    }
}

// A push and a pop cross-fade the titles on the transition's clock.
TEST_F(WindowTest, TheTitlesCrossFadeDuringAPush) {
    // The helper returns with the push still running, which is why both title labels exist here
    // before the clock has moved.
    const testsupport::TwoPageNavigation pages = testsupport::TwoPageNavigation::push(window);
    UINavigationBar* bar = pages.nav->navigationBar();
    ASSERT_TRUE(bar->outgoingTitleLabel());
    EXPECT_EQ(bar->outgoingTitleLabel()->text(), "Settings");
    EXPECT_EQ(bar->title(), "Lumiora");
    advance(UINavigationController::kTransitionDuration / 2);
    const double incoming = shownAlpha(bar->titleLabel());
    const double outgoing = shownAlpha(bar->outgoingTitleLabel());
    // The bounds are loose because the test does not fix the transition's curve. The sum is
    // strict: adding up to 1 shows that both labels fade on the same curve and the same clock.
    EXPECT_GT(incoming, 0.2);
    EXPECT_LT(incoming, 0.8);
    EXPECT_NEAR(incoming + outgoing, 1, 1e-6);
    advance(UINavigationController::kTransitionDuration);
    EXPECT_FALSE(bar->outgoingTitleLabel());
    EXPECT_EQ(bar->titleLabel()->alpha(), 1);
}

TEST_F(WindowTest, TheSafeAreaIsWhatTheStatusBarAndHomeIndicatorLeave) {
    const CGFloat top = UIStatusBar::heightForMainScreen();
    EXPECT_EQ(top, 47) << "390 x 844";
    // The bottom 34 points belong to the home indicator, so the area left free runs from y = 47 to
    // y = 810.
    EXPECT_EQ(window->safeAreaInsets(), UIEdgeInsetsMake(47, 0, 34, 0));
    Ref<UIView> v = UIView::alloc()->initWithFrame(CGRectMake(0, 20, 390, 100));
    window->addSubview(v);
    // A view's insets count only the part of itself that is covered. Its top at 20 leaves 47 - 20
    // = 27 under the status bar, and its bottom at 120 is far above 810, so the other inset is 0.
    EXPECT_EQ(v->safeAreaInsets(), UIEdgeInsetsMake(27, 0, 0, 0));
    v->setFrame(CGRectMake(0, 800, 390, 44));
    // Now the view spans 800 to 844, and its last 34 points lie below 810. Its top is clear of the
    // status bar.
    EXPECT_EQ(v->safeAreaInsets(), UIEdgeInsetsMake(0, 0, 34, 0));
    window->setStatusBarHidden(true);
    EXPECT_EQ(window->safeAreaInsets().top, 0);
    EXPECT_FALSE(window->statusBar()->isUserInteractionEnabled());
    EXPECT_TRUE(std::find(window->subviews().begin(), window->subviews().end(),
                          Ref<UIView>(window->statusBar())) == window->subviews().end());
}

} // namespace

namespace {

TEST_F(WindowTest, ViewsConstrainedToTheSafeAreaGuideFollowTheStatusBar) {
    Ref<UIViewController> controller = UIViewController::alloc()->init();
    window->setRootViewController(controller);
    UIView* root = controller->view();
    Ref<UIView> header = UIView::alloc()->init();
    // Turns off the constraints derived from the frame and the autoresizing mask, which for this
    // empty frame would conflict with the ones activated below.
    header->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(header);
    UILayoutGuide* safe = root->safeAreaLayoutGuide();
    EXPECT_EQ(safe, root->safeAreaLayoutGuide());
    EXPECT_EQ(safe->owningView(), root);
    EXPECT_TRUE(root->subviews().size() == 1) << "the guide is no subview";
    NSLayoutConstraint::activateConstraints({
        header->topAnchor()->constraintEqualToAnchor_constant(safe->topAnchor(), 8),
        header->leadingAnchor()->constraintEqualToAnchor(safe->leadingAnchor()),
        header->trailingAnchor()->constraintEqualToAnchor(safe->trailingAnchor()),
        header->bottomAnchor()->constraintEqualToAnchor(safe->bottomAnchor()),
    });
    window->layoutIfNeeded();
    // The guide covers 47 to 810, a height of 763. The header begins 8 points lower, at 55, and is
    // 755 high.
    EXPECT_EQ(safe->layoutFrame(), CGRectMake(0, 47, 390, 844 - 47 - 34));
    EXPECT_EQ(header->frame(), CGRectMake(0, 55, 390, 844 - 55 - 34));

    window->setStatusBarHidden(true);
    // Asks for a new pass explicitly, so that the constraints are solved again with the top inset
    // now 0. The header then starts at 8 and is 802 high.
    root->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(header->frame(), CGRectMake(0, 8, 390, 844 - 8 - 34));
    // The point lies inside the header now that its top has moved up to 8; the guide covers the
    // same point but is not a view.
    EXPECT_EQ(window->hitTest_withEvent({100, 30}, nullptr), header.get())
        << "the guide takes no touches";
}

} // namespace

namespace {

TEST_F(WindowTest, ALayersColourIsResolvedWhenSetAndDoesNotFollowTheStyle) {
    Ref<UIView> v = UIView::alloc()->initWithFrame(CGRectMake(10, 10, 50, 50));
    window->addSubview(v);
    v->setBackgroundColor(UIColor::labelColor());
    // A CGColor holds fixed components, so the dynamic colour is resolved here, under the light
    // style. The style must change after this line for the test to show that the border keeps its
    // old value.
    v->layer()->setBorderColor(UIColor::labelColor()->CGColor());
    window->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    EXPECT_EQ(v->layer()->borderColor(), CGColorMake(0, 0, 0, 1)) << "still the light value";
    EXPECT_EQ(v->backgroundColor()->resolvedComponents(v->traitCollection()),
              CGColorMake(1, 1, 1, 1))
        << "the view's own colour is dynamic";

    // Animated, a dynamic background is mixed between the values of the view's traits now.
    UIView::animateWithDuration_delay_options_animations_completion(
        1, 0, UIViewAnimationOptionCurveLinear,
        [&] { v->setBackgroundColor(UIColor::blackColor()); }, {});
    advance(0.5);
    const CGColor shown = std::get<CGColor>(
        *v->layer()->presentationValueForKey("backgroundColor", CACurrentMediaTime()));
    // The background fades from the label colour to black. In the dark style that starts at white,
    // so halfway red is 0.5. Had the light value been used, it would run from black to black and
    // red would be 0.
    EXPECT_NEAR(shown.red, 0.5, 1e-9);
}

} // namespace
