// Hit-testing, touch delivery through gesture recognisers, controls and the responder chain.
#include "interaction_fixtures.h"

#include <UIKit/UIButton.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIPanGestureRecognizer.h>
#include <UIKit/UISwitch.h>
#include <UIKit/UITapGestureRecognizer.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using interaction::WindowTest;

namespace {

// One log shared by the views, the target and the controller, so a test can check the order of
// calls across objects. It outlives each test, hence the clear in SetUp and again between the
// stages of a test.
std::vector<std::string> gCalls;

// Logs its touches, and calls the superclass so they travel up the chain.
class TouchLogView : public UIView {
    OBJC_CLASS(TouchLogView, UIView)
    void touchesBegan_withEvent(const UITouchSet& t, UIEvent* e) override {
        // Logged before the superclass call, which passes the touch up the chain. A child's entry
        // therefore comes ahead of its parent's; the other way round the order would be reversed.
        gCalls.push_back(tagged("began"));
        UIView::touchesBegan_withEvent(t, e);
    }
    void touchesMoved_withEvent(const UITouchSet& t, UIEvent* e) override {
        gCalls.push_back(tagged("moved"));
        UIView::touchesMoved_withEvent(t, e);
    }
    void touchesEnded_withEvent(const UITouchSet& t, UIEvent* e) override {
        gCalls.push_back(tagged("ended"));
        UIView::touchesEnded_withEvent(t, e);
    }
    void touchesCancelled_withEvent(const UITouchSet& t, UIEvent* e) override {
        gCalls.push_back(tagged("cancelled"));
        UIView::touchesCancelled_withEvent(t, e);
    }
    // The tag tells the views apart in the log: a view with tag 2 logs "2.began".
    std::string tagged(const char* what) const { return std::to_string(tag()) + "." + what; }
};

// A target with both forms of action.
class ActionTarget : public UIResponder {
    OBJC_CLASS(ActionTarget, UIResponder)
    void plain() { gCalls.push_back("plain"); }
    // The sender is dereferenced for its class name, so this form must be sent with a real sender.
    void withSender(id sender) { gCalls.push_back(std::string("sender:") + sender->className()); }
};

// A controller that implements the bar action nobody targeted.
class ActionController : public UIViewController {
    OBJC_CLASS(ActionController, UIViewController)
    void closeTapped(id sender) {
        gCalls.push_back(std::string("controller got closeTapped: from ") + sender->className());
    }
};

} // namespace

OBJC_IMPLEMENT(TouchLogView)
void ActionTarget::objcMethods(Class cls) {
    // These strings are the selectors that the tests pass to SELECTOR. The trailing colon belongs
    // to the name and marks the form that takes the sender, so both places must spell it alike.
    objc::addMethod<&ActionTarget::plain>(cls, "plain");
    objc::addMethod<&ActionTarget::withSender>(cls, "withSender:");
}
OBJC_IMPLEMENT_WITH_METHODS(ActionTarget)
void ActionController::objcMethods(Class cls) {
    // Registered on the controller's class so that an action sent without a target can find it
    // while walking the responder chain.
    objc::addMethod<&ActionController::closeTapped>(cls, "closeTapped:");
}
OBJC_IMPLEMENT_WITH_METHODS(ActionController)

namespace {

Ref<TouchLogView> logView(CGRect frame, int64_t tag) {
    // Held by its own type from alloc on, so the result of initWithFrame is not needed and the
    // caller gets a TouchLogView.
    Ref<TouchLogView> v = TouchLogView::alloc();
    v->initWithFrame(frame);
    v->setTag(tag);
    return v;
}

class TouchTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        gCalls.clear();
        // The fixture's Ref keeps the target alive for the whole test, while recognisers and
        // controls send to it.
        target = ActionTarget::alloc();
        target->init();
    }
    Ref<ActionTarget> target;
};

TEST_F(TouchTest,
       HitTestingSkipsNearlyInvisibleAndNonInteractiveViewsAndLandsOnTheDiscUnderItsContent) {
    struct Case {
        const char* name;
        CGFloat alpha;
        bool interactive;
        bool expectDisc;
    };
    // The two small alphas bracket the cut-off: 0.005 counts as invisible and 0.02 does not. The
    // last case shows that a fully opaque view is passed over too when interaction is off.
    const Case cases[] = {
        {"alpha 0", 0, true, false},          {"alpha 0.005", 0.005, true, false},
        {"alpha 0.02", 0.02, true, true},     {"opaque", 1, true, true},
        {"interaction off", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fills the window behind the disc, so a point the disc does not take has a definite view
        // to land on.
        Ref<UIView> back = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
        Ref<UIView> disc = UIView::alloc()->initWithFrame(CGRectMake(100, 100, 60, 60));
        Ref<UIImageView> symbol = UIImageView::alloc()->initWithFrame(CGRectMake(20, 20, 20, 20));
        Ref<UILabel> label = UILabel::alloc()->initWithFrame(CGRectMake(0, 40, 60, 20));
        disc->addSubview(symbol);
        disc->addSubview(label);
        window->addSubview(back);
        window->addSubview(disc);
        // Alpha and interaction are set on the disc alone; its symbol and label must drop out of
        // hit-testing along with it.
        disc->setAlpha(c.alpha);
        disc->setUserInteractionEnabled(c.interactive);
        // In the disc's coordinates these are (30, 30), inside the symbol, and (10, 50), inside
        // the label. Image views and labels take no touches by default, so the disc itself is hit.
        for (CGPoint p : {CGPointMake(130, 130), CGPointMake(110, 150)}) {
            UIView* hit = window->hitTest_withEvent(p, nullptr);
            EXPECT_EQ(hit, c.expectDisc ? disc.get() : back.get());
        }
        // The next case builds its own pair, and leftovers from this one could take its hits.
        back->removeFromSuperview();
        disc->removeFromSuperview();
    }
}

TEST_F(TouchTest, ATapRecogniserUnderATransparentSiblingSeesTheTapButNotUnderAnOpaqueOne) {
    Ref<UIView> below = UIView::alloc()->initWithFrame(CGRectMake(50, 50, 200, 200));
    Ref<UIView> cover = UIView::alloc()->initWithFrame(CGRectMake(50, 50, 200, 200));
    // The colour plays no part in hit-testing: the cover stays white below, and the tap passes
    // through once its alpha is 0.
    cover->setBackgroundColor(UIColor::whiteColor());
    window->addSubview(below);
    window->addSubview(cover);
    Ref<UITapGestureRecognizer> tapRecognizer = UITapGestureRecognizer::alloc();
    tapRecognizer->initWithTarget_action(target, SELECTOR("withSender:"));
    // The recogniser belongs to the lower sibling, not to an ancestor of the cover, so it gets a
    // touch only when hit-testing lands on that view.
    below->addGestureRecognizer(tapRecognizer);

    tap({100, 100});
    EXPECT_TRUE(gCalls.empty()) << "the opaque sibling takes the tap";
    cover->setAlpha(0);
    tap({100, 100});
    EXPECT_EQ(gCalls, (std::vector<std::string>{"sender:UITapGestureRecognizer"}));
    // Without the return to Possible the recogniser could not take another tap.
    EXPECT_EQ(tapRecognizer->state(), UIGestureRecognizerStatePossible) << "reset after the tap";
}

TEST_F(TouchTest, ARecognisedTapCancelsTheViewsTouchesUnlessToldNotTo) {
    Ref<TouchLogView> parent = logView(CGRectMake(0, 0, 390, 844), 1);
    Ref<TouchLogView> child = logView(CGRectMake(100, 100, 100, 100), 2);
    window->addSubview(parent);
    parent->addSubview(child);
    Ref<UITapGestureRecognizer> tapRecognizer = UITapGestureRecognizer::alloc();
    tapRecognizer->initWithTarget_action(target, SELECTOR("plain"));
    // The recogniser is on the parent but the tap lands on the child: a recogniser also watches
    // touches that hit subviews of its view.
    parent->addGestureRecognizer(tapRecognizer);

    // On the lift the recogniser acts first, and the views then get cancelled in place of ended. A
    // view must therefore undo on cancelled whatever it began.
    tap({150, 150});
    // The child passes its touches up to the parent, so each phase shows twice.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"2.began", "1.began", "plain", "2.cancelled",
                                                "1.cancelled"}));

    gCalls.clear();
    // The action still comes before the views hear of the lift, but now they receive the ordinary
    // ended.
    tapRecognizer->setCancelsTouchesInView(false);
    tap({150, 150});
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"2.began", "1.began", "plain", "2.ended", "1.ended"}));

    gCalls.clear();
    Ref<UITouch> touch = touchDown({150, 150});
    // Moves 15 points down and stays inside the child, so it is the distance and not leaving the
    // view that rules out the tap. cancelsTouchesInView is still off here.
    touchMove(touch, {150, 165});
    touchUp(touch, {150, 165});
    EXPECT_EQ(gCalls, (std::vector<std::string>{"2.began", "1.began", "2.moved", "1.moved",
                                                "2.ended", "1.ended"}))
        << "15 points of movement is past the slop: no tap";
}

TEST_F(TouchTest, APanReportsTranslationAndVelocityAndEndsWhenTheFingerLifts) {
    Ref<UIView> view = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
    window->addSubview(view);
    std::vector<UIGestureRecognizerState> states;
    std::vector<CGPoint> translations;
    Ref<UIPanGestureRecognizer> pan = UIPanGestureRecognizer::alloc();
    pan->initWithTarget_action(target, SELECTOR("withSender:"));
    view->addGestureRecognizer(pan);
    Ref<UITouch> touch = touchDown({100, 100});
    // Ten moves of 4 points, 0.01 s apart, make a steady 400 points a second. The clock has to
    // advance before each move, or there would be no time to work a velocity out from.
    for (int i = 1; i <= 10; ++i) {
        advance(0.01);
        touchMove(touch, {100, 100 + 4.0 * i});
        // Index i - 1 holds the state after 4 * i points, so states[1] is at 8 points and
        // states[2] at 12.
        states.push_back(pan->state());
        translations.push_back(pan->translationInView(view));
    }
    // 8 points is still within the hysteresis; 12 begins.
    EXPECT_EQ(states[1], UIGestureRecognizerStatePossible);
    EXPECT_EQ(states[2], UIGestureRecognizerStateBegan);
    EXPECT_EQ(states[3], UIGestureRecognizerStateChanged);
    // Translation counts from where the finger went down: the full 40 points, including the 12 it
    // took to begin.
    EXPECT_EQ(translations.back(), CGPointMake(0, 40));
    EXPECT_NEAR(pan->velocityInView(view).y, 400, 1e-6);
    touchUp(touch, {100, 140});
    EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible) << "reset once the finger lifted";
    // Moves one and two send nothing, move three begins, moves four to ten change and the lift
    // ends: 1 + 7 + 1 = 9.
    EXPECT_EQ(gCalls.size(), 9u) << "one action for began, seven for changed, one for ended";
}

TEST_F(TouchTest, OfTwoPansThatAMoveWouldBeginOnlyTheInnerOneBegins) {
    // A list's pan inside a sheet's: one long first move takes both past their hysteresis.
    Ref<UIView> outer = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
    Ref<UIView> inner = UIView::alloc()->initWithFrame(CGRectMake(0, 100, 390, 600));
    outer->addSubview(inner);
    window->addSubview(outer);
    Ref<UIPanGestureRecognizer> outerPan = UIPanGestureRecognizer::alloc();
    // The two pans send different actions, so the log shows which of them acted.
    outerPan->initWithTarget_action(target, SELECTOR("plain"));
    outer->addGestureRecognizer(outerPan);
    Ref<UIPanGestureRecognizer> innerPan = UIPanGestureRecognizer::alloc();
    innerPan->initWithTarget_action(target, SELECTOR("withSender:"));
    inner->addGestureRecognizer(innerPan);
    Ref<UITouch> touch = touchDown({200, 300});
    advance(kFrame);
    // A single move of 40 points, so neither pan has a head start from an earlier, smaller move;
    // nesting alone settles which one begins.
    touchMove(touch, {200, 340});
    EXPECT_EQ(innerPan->state(), UIGestureRecognizerStateBegan);
    EXPECT_EQ(outerPan->state(), UIGestureRecognizerStateFailed);
    advance(kFrame);
    touchMove(touch, {200, 380});
    touchUp(touch, {200, 380});
    // One action each for began, changed and ended, and no "plain" among them.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"sender:UIPanGestureRecognizer",
                                                "sender:UIPanGestureRecognizer",
                                                "sender:UIPanGestureRecognizer"}))
        << "the outer pan sent nothing";
}

TEST_F(TouchTest, AButtonSendsTouchUpInsideThroughTheChainToItsController) {
    Ref<ActionController> controller = ActionController::alloc();
    controller->init();
    // Makes the controller part of the responder chain: from the button through the bar and the
    // controller's view to the controller.
    window->setRootViewController(controller);
    Ref<UIView> bar = UIView::alloc()->initWithFrame(CGRectMake(0, 600, 390, 100));
    controller->view()->addSubview(bar);
    Ref<UIButton> close = UIButton::buttonWithType(UIButtonTypeSystem);
    close->setImage_forState(UIImage::systemImageNamed("xmark"), UIControlStateNormal);
    // Inside the bar at y 600, this puts the button at x 20 to 64 and y 620 to 664 in the window,
    // so a tap at (40, 640) is well inside.
    close->setFrame(CGRectMake(20, 20, 44, 44));
    // No target: the bar's creator left it to the responder chain.
    close->addTarget_action_forControlEvents(nullptr, SELECTOR("closeTapped:"),
                                             UIControlEventTouchUpInside);
    bar->addSubview(close);

    tap({40, 640});
    // The sender is the button where the action started, not the bar or view it passed on the way.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"controller got closeTapped: from UIButton"}));

    gCalls.clear();
    close->setAlpha(0);
    tap({40, 640});
    EXPECT_TRUE(gCalls.empty()) << "a button at alpha 0 is untouchable";
    // Made touchable again for the drag below, which needs the button to take the touch.
    close->setAlpha(1);

    gCalls.clear();
    Ref<UITouch> touch = touchDown({40, 640});
    EXPECT_TRUE(close->isHighlighted());
    // y 800 is 136 points below the button's bottom edge. The button goes on following the touch
    // that began on it, so the lift there still reaches it, as an outside one.
    touchMove(touch, {40, 800});
    EXPECT_FALSE(close->isHighlighted()) << "dragged beyond the slop";
    touchUp(touch, {40, 800});
    EXPECT_TRUE(gCalls.empty()) << "touch up outside is not touch up inside";

    // With no target the search goes up the chain from the sender. The result is false when no
    // responder has the method, so a caller can tell that the action went nowhere.
    EXPECT_FALSE(UIApplication::sharedApplication()->sendAction_to_from_forEvent(
        SELECTOR("nobodyHasThis:"), nullptr, close, nullptr));
}

// What a button reads to assistive technology, and what a tap by text finds it by.
TEST(UIButtonAccessibility, AnImageOnlyButtonReadsItsSymbolUnlessItHasALabelOrATitle) {
    struct Case {
        const char* name;
        const char* symbol; // nullptr: no image
        // nullopt means never set, which differs from an empty string that was set; the cases
        // cover both for the title.
        std::optional<std::string> title;
        std::optional<std::string> label;
        std::optional<std::string> reads;
    };
    // The order of precedence: a label that was set wins; next, a title that is not empty leaves
    // the button without a label of its own, since the title's label speaks; last comes the
    // symbol's name, if it has one. "timer" has none, so nothing is read.
    const Case cases[] = {
        {"close symbol", "xmark", std::nullopt, std::nullopt, "Close"},
        {"done symbol", "checkmark", std::nullopt, std::nullopt, "Done"},
        {"a symbol with no label", "timer", std::nullopt, std::nullopt, std::nullopt},
        {"a label set wins", "xmark", std::nullopt, "Dismiss the list", "Dismiss the list"},
        {"a title speaks through its own label", "xmark", "Cancel", std::nullopt, std::nullopt},
        {"an empty title does not", "xmark", "", std::nullopt, "Close"},
        {"no image", nullptr, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<UIButton> button = UIButton::buttonWithType(UIButtonTypeSystem);
        if (c.symbol)
            button->setImage_forState(UIImage::systemImageNamed(c.symbol), UIControlStateNormal);
        // Set only where the case gives a value, so that nullopt really tests an untouched button.
        if (c.title) button->setTitle_forState(c.title, UIControlStateNormal);
        if (c.label) button->setAccessibilityLabel(c.label);
        EXPECT_EQ(button->accessibilityLabel(), c.reads);
    }
    // The label follows the image shown in the button's state.
    Ref<UIButton> button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setImage_forState(UIImage::systemImageNamed("xmark"), UIControlStateNormal);
    button->setImage_forState(UIImage::systemImageNamed("checkmark"), UIControlStateHighlighted);
    // Highlighting switches the shown image from xmark to checkmark, and the label has to be
    // worked out from the current state, not stored when the image is set.
    button->setHighlighted(true);
    EXPECT_EQ(button->accessibilityLabel(), "Done");
    button->setHighlighted(false);
    EXPECT_EQ(button->accessibilityLabel(), "Close");
}

TEST_F(TouchTest, AControlKeepsItsTapFromATapRecogniserOfItsSuperview) {
    Ref<UIView> row = UIView::alloc()->initWithFrame(CGRectMake(0, 100, 390, 44));
    window->addSubview(row);
    Ref<UITapGestureRecognizer> rowTap = UITapGestureRecognizer::alloc();
    rowTap->initWithTarget_action(target, SELECTOR("plain"));
    row->addGestureRecognizer(rowTap);
    // The zero size is deliberate: a switch takes its fixed size whatever frame it is given, as
    // checked below.
    Ref<UISwitch> toggle = UISwitch::alloc()->initWithFrame(CGRectMake(300, 6, 0, 0));
    toggle->addTarget_action_forControlEvents(target, SELECTOR("withSender:"),
                                              UIControlEventValueChanged);
    row->addSubview(toggle);
    EXPECT_EQ(toggle->frame().size, UISwitch::kSize);

    // In the row's coordinates this is (320, 20), on the switch. The row's recogniser sees the
    // touch as well, but "plain" must not be logged.
    tap({320, 120});
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"sender:UISwitch"}));
    // Still in the row but left of the switch, which starts at x 300, so here the row's recogniser
    // does act.
    tap({100, 120});
    EXPECT_EQ(gCalls, (std::vector<std::string>{"sender:UISwitch", "plain"}));

    gCalls.clear();
    toggle->setEnabled(false);
    tap({320, 120});
    // Still on from the first tap; a second flip would have turned it off.
    EXPECT_TRUE(toggle->isOn()) << "a disabled switch does not flip";
    EXPECT_EQ(gCalls, (std::vector<std::string>{"plain"})) << "its touches go to the row";
}

} // namespace
