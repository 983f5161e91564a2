/*
 * Drives a toggle view with simulated taps and a clock that moves when a test advances it, then
 * compares three things: the stored setting, the view's model values and what the layers draw at
 * that moment. The fixture puts the toggle into a container in the window, so a tap goes through
 * hit testing and reaches whichever disc is on top and visible. A test that needs a start state
 * writes the setting before it builds the toggle. Expected animation values come from a separate
 * Bézier solver, so an error in the view's timing cannot cancel itself out.
 */
#include "LUMToggleView.h"
#include "PrefsFixture.h"

#include <shared/LumioraContract.h>

#include <HostKit/TouchDelivery.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIFeedbackGenerator.h>
#include <UIKit/UITraitCollection.h>
#include <ZentrovaKit/ZVColours.h>
#include <ZentrovaKit/ZVLayout.h>
#include <ZentrovaKit/ZVPrefsManager.h>

#include <cmath>
#include <variant>

namespace {

// y of the cubic Bézier (0,0) (x1,y1) (x2,y2) (1,1) at the x given: the timing curves' formula,
// solved here by bisection, apart from the code under test.
double bezier(double x1, double y1, double x2, double y2, double x) {
    // With end points 0 and 1 the first Bernstein term drops out and the last is t³. For a = 0, b
    // = 0.58, t = 0.5 this gives 0 + 0.2175 + 0.125 = 0.3425.
    auto at = [](double a, double b, double t) {
        return 3 * a * t * (1 - t) * (1 - t) + 3 * b * t * t * (1 - t) + t * t * t;
    };
    double lo = 0, hi = 1;
    // Bisection needs x(t) to rise with t, which holds while x1 and x2 lie within 0 to 1. Sixty
    // halvings leave an interval of 2^-60, far below the 1e-3 the tests allow.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (at(x1, x2, mid) < x ? lo : hi) = mid;
    }
    return at(y1, y2, (lo + hi) / 2);
}
// The ease-out control points are (0,0) and (0.58,1): fast at first, then slowing. Half of the
// time gives about 0.685 of the way, so a linear animation would fail the checks at the midpoint.
double easeOut(double x) {
    return bezier(0, 0, 0.58, 1, x);
}

class ToggleView : public PrefsFixture {
protected:
    void SetUp() override {
        PrefsFixture::SetUp();
        // The record is shared by the whole process, so feedback from an earlier test would spoil
        // the counts.
        UIFeedbackGenerator::clearRecordedFeedback();
    }

    // The toggle as the home screen places it: in a 130-point container, filling it.
    LUMToggleView* makeToggle() {
        // The width of 190 fixes the expected positions: a centred 90-point disc starts at x =
        // (190 - 90) / 2 = 50. The toggle itself starts with a zero frame and gets its size from
        // fill() in the layout pass below, which must run before a test reads frames or taps. The
        // returned pointer is owned by the `toggle` member and a second call replaces it.
        container = UIView::alloc()->initWithFrame(CGRectMake(100, 200, 190, 130));
        window->addSubview(container);
        toggle = LUMToggleView::alloc()->initWithFrame(CGRectZero);
        container->addSubview(toggle);
        ZVLayout(toggle).fill();
        window->layoutIfNeeded();
        return toggle.get();
    }
    static void store(bool on) {
        ZVPrefsManager::sharedInstance()->setBool_forKey_ID(on, lumiora::kToggleKey,
                                                            lumiora::kPrefsDomain);
    }
    // The default is false, so a missing value and a stored NO look the same here.
    static bool stored() {
        return ZVPrefsManager::sharedInstance()->boolForKey_defaultValue_ID(
            lumiora::kToggleKey, false, lumiora::kPrefsDomain);
    }
    // What is drawn now: the animation's value when one runs, else the model's.
    static double shownAlpha(UIView* view) {
        auto v = view->layer()->presentationValueForKey("opacity", CACurrentMediaTime());
        return v ? std::get<double>(*v) : view->alpha();
    }
    // The `a` entry of the matrix is the horizontal scale as long as there is no rotation: 1 is
    // full size, 0.9 is shrunk by a tenth.
    static double shownScale(UIView* view) {
        auto v = view->layer()->presentationValueForKey("transform", CACurrentMediaTime());
        return v ? std::get<CGAffineTransform>(*v).a : view->transform().a;
    }
    // Looks at the model transform, which can already be the identity while the layer still draws
    // a smaller disc; shownScale() gives the drawn size.
    static bool identity(UIView* view) { return CGAffineTransformIsIdentity(view->transform()); }

    Ref<UIView> container;
    Ref<LUMToggleView> toggle;
};

TEST_F(ToggleView, ShowsTheStoredStateAtOnceWithoutAnimation) {
    struct Case {
        const char* name;
        // An int, since a bool could not tell "nothing stored" from a stored NO.
        int stored; // -1: nothing stored
        bool on;
    };
    for (const Case& c :
         {Case{"nothing stored", -1, false}, Case{"YES", 1, true}, Case{"NO", 0, false}}) {
        SCOPED_TRACE(c.name);
        if (c.stored >= 0) store(c.stored == 1);
        LUMToggleView* t = makeToggle();
        EXPECT_EQ(t->isEnabled(), c.on);
        EXPECT_EQ(t->statusLabel()->text(), c.on ? "Enabled" : "Disabled");
        EXPECT_EQ(t->enabledView()->alpha(), c.on ? 1.0 : 0.0);
        EXPECT_EQ(t->disabledView()->alpha(), c.on ? 0.0 : 1.0);
        EXPECT_FALSE(t->enabledView()->layer()->hasAnimations());
        EXPECT_FALSE(t->disabledView()->layer()->hasAnimations());
        EXPECT_TRUE(identity(t->enabledView()) && identity(t->disabledView()));
        EXPECT_TRUE(UIFeedbackGenerator::recordedFeedback().empty());
        // Both the old container and the stored value must go before the next round, or it would
        // start with two toggles in the window and a leftover setting.
        container->removeFromSuperview();
        ZVPrefsManager::sharedInstance()->setObject_forKey_ID(std::nullopt, lumiora::kToggleKey,
                                                              lumiora::kPrefsDomain);
    }
}

TEST_F(ToggleView, BuildsTwoDiscsOnTopOfEachOtherAndTheLabelUnderThem) {
    LUMToggleView* t = makeToggle();
    ASSERT_EQ(t->subviews().size(), 3u);
    EXPECT_EQ(t->subviews()[0].get(), t->enabledView());
    // Later subviews are drawn and hit-tested first, so this order decides which disc gets a tap
    // when both could take it.
    EXPECT_EQ(t->subviews()[1].get(), t->disabledView()) << "the disabled disc lies above";
    EXPECT_EQ(t->subviews()[2].get(), t->statusLabel());
    for (UIView* disc : {t->enabledView(), t->disabledView()}) {
        EXPECT_EQ(disc->frame(), CGRectMake(50, 0, 90, 90)) << "90 x 90, top, centred";
        // Half of 90, which makes the square a circle. Masking must stay off, because a layer that
        // masks to its bounds also clips its own shadow.
        EXPECT_EQ(disc->layer()->cornerRadius(), 45);
        EXPECT_EQ(disc->layer()->shadowOpacity(), 1);
        EXPECT_EQ(disc->layer()->shadowRadius(), 8);
        EXPECT_EQ(disc->layer()->borderWidth(), 3);
        EXPECT_FALSE(disc->layer()->masksToBounds());
    }
    for (UIImageView* icon : {t->enabledIcon(), t->disabledIcon()}) {
        // Centred in the disc: (90 - 35) / 2 = 27.5.
        EXPECT_EQ(icon->frame(), CGRectMake(27.5, 27.5, 35, 35));
        EXPECT_EQ(icon->contentMode(), UIViewContentModeScaleAspectFit);
        ASSERT_TRUE(icon->image());
        EXPECT_TRUE(icon->image()->isSymbolImage());
    }
    EXPECT_EQ(t->enabledIcon()->superview(), t->enabledView());
    EXPECT_EQ(t->disabledIcon()->superview(), t->disabledView());
    const CGRect label = t->statusLabel()->frame();
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(label), 130) << "bottom on the toggle's bottom";
    EXPECT_DOUBLE_EQ(CGRectGetMidX(label), 95);
}

TEST_F(ToggleView, SwitchingOnStoresYesAndCrossFadesWithoutChangingSize) {
    LUMToggleView* t = makeToggle();
    // tap() returns the view that received the touch, so this also proves that the upper disc was
    // hit and not something over it.
    EXPECT_EQ(tap(t->disabledView()), t->disabledView());
    EXPECT_TRUE(stored());
    EXPECT_TRUE(t->isEnabled());
    EXPECT_EQ(t->statusLabel()->text(), "Enabled") << "the label changes at once";
    ASSERT_EQ(UIFeedbackGenerator::recordedFeedback().size(), 1u);
    EXPECT_EQ(UIFeedbackGenerator::recordedFeedback()[0].kind, "impact");
    EXPECT_EQ(UIFeedbackGenerator::recordedFeedback()[0].style, "light");

    // Model values are the new ones at once; what is drawn follows ease-out over 0.4 s.
    EXPECT_EQ(t->enabledView()->alpha(), 1.0);
    EXPECT_EQ(t->disabledView()->alpha(), 0.0);
    double elapsed = 0;
    for (double f : {0.0, 0.25, 0.5, 1.0}) {
        SCOPED_TRACE(f);
        // advance() takes a step, not a point in time, so the time already spent is subtracted:
        // the steps are 0, 0.1, 0.1 and 0.2 s.
        advance(f * 0.4 - elapsed);
        elapsed = f * 0.4;
        EXPECT_NEAR(shownAlpha(t->enabledView()), easeOut(f), 1e-3);
        EXPECT_NEAR(shownAlpha(t->disabledView()), 1 - easeOut(f), 1e-3);
        EXPECT_NEAR(shownScale(t->enabledView()), 1.0, 1e-9);
        EXPECT_NEAR(shownScale(t->disabledView()), 1.0, 1e-9);
    }
}

// The setting is stored before the toggle is built, so the test begins with the enabled disc
// visible. That disc lies below the other one and can be tapped because UIKit's hit testing skips
// a view with alpha 0.
TEST_F(ToggleView, SwitchingOffShrinksTheEnabledDiscAndGrowsItBackWhileItFades) {
    store(true);
    LUMToggleView* t = makeToggle();
    EXPECT_EQ(tap(t->enabledView()), t->enabledView()) << "the clear disabled disc lets it through";
    EXPECT_FALSE(stored());
    EXPECT_EQ(t->statusLabel()->text(), "Disabled");
    EXPECT_EQ(UIFeedbackGenerator::recordedFeedback().size(), 1u);
    EXPECT_TRUE(identity(t->enabledView())) << "the model is back at full size";

    double elapsed = 0;
    for (double f : {0.0, 0.25, 0.5, 1.0}) {
        SCOPED_TRACE(f);
        advance(f * 0.6 - elapsed);
        elapsed = f * 0.6;
        // The drawn scale starts at 0.9 at once and only the way back to 1.0 is animated, over 0.6
        // s. Halfway, at 0.3 s, it is about 0.9 + 0.1 * 0.685 = 0.968.
        EXPECT_NEAR(shownScale(t->enabledView()), 0.9 + 0.1 * easeOut(f), 1e-3);
        // The fade lasts 0.4 s inside the 0.6 s of the scale, so it has its own progress: at f =
        // 0.5 it is 0.3 / 0.4 = 0.75, and at f = 1 the quotient 1.5 is held at 1.
        const double fade = std::min(1.0, f * 0.6 / 0.4);
        EXPECT_NEAR(shownAlpha(t->enabledView()), 1 - easeOut(fade), 1e-3);
        EXPECT_NEAR(shownScale(t->disabledView()), 1.0, 1e-9);
    }
}

TEST_F(ToggleView, OnlyATapOnTheVisibleDiscOrItsSymbolSwitches) {
    LUMToggleView* t = makeToggle();
    struct Case {
        const char* name;
        CGPoint point; // in the toggle's coordinates
        bool switches;
    };
    const Case cases[] = {
        {"the symbol, inside the disc", CGPointMake(95, 45), true},
        {"the label", CGPointMake(95, 122), false},
        {"the empty corner", CGPointMake(5, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves the setting on, so the later ones compare with the value before
        // their own tap, not with a fixed one.
        const bool before = stored();
        UIFeedbackGenerator::clearRecordedFeedback();
        tap(t->convertPoint_toView(c.point, nullptr));
        // Lets the animations run out; discs that still animate take no touches, which would make
        // the next case pass for the wrong reason.
        advance(1);
        EXPECT_EQ(stored() != before, c.switches);
        EXPECT_EQ(UIFeedbackGenerator::recordedFeedback().size(), c.switches ? 1u : 0u);
    }
}

TEST_F(ToggleView, ATapWhileTheDiscsAnimateDoesNotReachThem) {
    LUMToggleView* t = makeToggle();
    tap(t->disabledView());
    ASSERT_TRUE(stored());
    advance(0.3); // both animations still run
    tap(t->enabledView());
    EXPECT_TRUE(stored()) << "the animating discs take no touches";
    EXPECT_EQ(UIFeedbackGenerator::recordedFeedback().size(), 1u);
    // 0.3 + 0.4 = 0.7 s since the first tap. The ignored tap in between must not have restarted
    // the animations, or the discs would still be closed to touches here.
    advance(0.4); // past 0.6 s: the discs take touches again
    tap(t->enabledView());
    EXPECT_FALSE(stored());
}

TEST_F(ToggleView, AFingerRestingOnADiscShowsNoPressedState) {
    LUMToggleView* t = makeToggle();
    const CGRect disc = t->disabledView()->convertRect_toView(t->disabledView()->bounds(), nullptr);
    // The touch is kept so that the same finger can be lifted later. Between the two calls the
    // disc must look untouched, and the switch must come from the lift, not from the press.
    Ref<UITouch> touch =
        TouchDelivery::begin(window, CGPointMake(CGRectGetMidX(disc), CGRectGetMidY(disc)));
    advance(0.5);
    EXPECT_TRUE(identity(t->disabledView()));
    EXPECT_EQ(t->disabledView()->alpha(), 1.0);
    EXPECT_FALSE(stored()) << "nothing switches before the finger lifts";
    TouchDelivery::end(touch, CGPointMake(CGRectGetMidX(disc), CGRectGetMidY(disc)));
    EXPECT_TRUE(stored());
}

TEST_F(ToggleView, TakesTheFrameworksColoursAgainForEachAppearance) {
    LUMToggleView* t = makeToggle();
    for (UIUserInterfaceStyle style : {UIUserInterfaceStyleDark, UIUserInterfaceStyleLight}) {
        SCOPED_TRACE(style == UIUserInterfaceStyleDark ? "dark" : "light");
        window->setOverrideUserInterfaceStyle(style);
        Ref<UITraitCollection> traits =
            UITraitCollection::traitCollectionWithUserInterfaceStyle(style);
        // Layer colours are fixed CGColor values, so the view has to set them anew when the
        // appearance changes. A background colour is a UIColor that can resolve itself, which is
        // why it is resolved with the same traits before it is compared.
        auto resolved = [&](Ref<UIColor> colour) { return colour->resolvedComponents(traits); };
        EXPECT_EQ(t->enabledView()->layer()->borderColor(),
                  resolved(ZVColours::enabledBorderColour()));
        EXPECT_EQ(t->enabledView()->layer()->shadowColor(),
                  resolved(ZVColours::enabledShadowColour()));
        EXPECT_EQ(t->disabledView()->layer()->borderColor(),
                  resolved(ZVColours::disabledBorderColour()));
        EXPECT_EQ(t->disabledView()->layer()->shadowColor(),
                  resolved(ZVColours::disabledShadowColour()));
        EXPECT_EQ(t->enabledView()->backgroundColor()->resolvedComponents(traits),
                  resolved(ZVColours::enabledColour()));
        EXPECT_EQ(t->disabledView()->backgroundColor()->resolvedComponents(traits),
                  resolved(ZVColours::disabledColour()));
    }
    // The two appearances really differ, so the checks above could fail.
    EXPECT_NE(
        ZVColours::enabledBorderColour()->resolvedComponents(
            UITraitCollection::traitCollectionWithUserInterfaceStyle(UIUserInterfaceStyleDark)),
        ZVColours::enabledBorderColour()->resolvedComponents(
            UITraitCollection::traitCollectionWithUserInterfaceStyle(UIUserInterfaceStyleLight)));
}

TEST_F(ToggleView, ShowsWhatTheStoreHoldsAfterTheWrite) {
    LUMToggleView* t = makeToggle();
    // The toggle was built while nothing was stored and shows off, yet the store now says on. Had
    // updatingValue() flipped the stored value, the result would be off.
    store(true); // another writer got there first
    t->updatingValue();
    EXPECT_TRUE(t->isEnabled());
    EXPECT_EQ(t->statusLabel()->text(), "Enabled");
}

} // namespace
