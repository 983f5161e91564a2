// The long press and the context menu it opens: when it begins, what it takes from the view
// under the finger, what the menu lists and where, and how it closes.
#include "interaction_fixtures.h"

#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIAction.h>
#include <UIKit/UIContextMenuConfiguration.h>
#include <UIKit/UIContextMenuInteraction.h>
#include <UIKit/UIFeedbackGenerator.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UILongPressGestureRecognizer.h>
#include <UIKit/UIMenu.h>
#include <UIKit/UITapGestureRecognizer.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using interaction::WindowTest;

namespace {

// One log shared by the press and tap target, the touched view, the menu delegate and the menu's
// actions, so a single comparison checks both what happened and in which order. Each fixture
// clears it in SetUp; tests clear it again between steps.
std::vector<std::string> gCalls;

class PressTarget : public NSObject {
    OBJC_CLASS(PressTarget, NSObject)
    void pressed(UIGestureRecognizer* g) {
        gCalls.push_back("press." + std::to_string(g->state()) + "@" +
                         std::to_string(CACurrentMediaTime() - downAt));
    }
    void tapped() { gCalls.push_back("tap"); }
    double downAt = 0;
};

// Shows who ended up with a touch: "view.ended" means it was delivered to the view to the end,
// "view.cancelled" that a recogniser took it. Touches going down or moving are not logged, so the
// expected lists leave them out.
class CancelLogView : public UIView {
    OBJC_CLASS(CancelLogView, UIView)
    void touchesEnded_withEvent(const UITouchSet&, UIEvent*) override {
        gCalls.push_back("view.ended");
    }
    void touchesCancelled_withEvent(const UITouchSet&, UIEvent*) override {
        gCalls.push_back("view.cancelled");
    }
};

// Gives the menu it was set up with, and logs where it was asked.
class MenuDelegate : public NSObject {
    OBJC_CLASS(MenuDelegate, NSObject)
    Ref<UIContextMenuConfiguration>
    contextMenuInteraction_configurationForMenuAtLocation(UIContextMenuInteraction*,
                                                          CGPoint location) {
        // The casts drop the fraction, so the log holds whole points in the location as it was
        // given.
        gCalls.push_back("asked at " + std::to_string(int(location.x)) + "," +
                         std::to_string(int(location.y)));
        return configuration;
    }
    // May be null, which declines the menu; tests replace it before pressing.
    Ref<UIContextMenuConfiguration> configuration;
};

} // namespace

OBJC_IMPLEMENT_WITH_METHODS(PressTarget)
void PressTarget::objcMethods(Class cls) {
    // Target-action calls go by selector, so these strings must match the ones given to SELECTOR
    // in the tests. The colon marks the one argument that pressed takes and tapped does not.
    objc::addMethod<&PressTarget::pressed>(cls, "pressed:");
    objc::addMethod<&PressTarget::tapped>(cls, "tapped");
}
// No method table here: the touch handlers are C++ overrides and need no selector of their own.
OBJC_IMPLEMENT(CancelLogView)
OBJC_IMPLEMENT_WITH_METHODS(MenuDelegate)
void MenuDelegate::objcMethods(Class cls) {
    // MenuDelegate derives from NSObject alone, so this selector is what ties its method to the
    // interaction's question.
    objc::addMethod<&MenuDelegate::contextMenuInteraction_configurationForMenuAtLocation>(
        cls, "contextMenuInteraction:configurationForMenuAtLocation:");
}

namespace {

class LongPressTest : public WindowTest {
protected:
    void SetUp() override {
        // The base goes first: it makes the window that the view is added to.
        WindowTest::SetUp();
        gCalls.clear();
        view = CancelLogView::alloc();
        // Covers x 50 to 340 and y 200 to 260. The tests touch at (100, 230), and even the 12
        // point drift to x 112 stays inside, so that press fails for moving and not for leaving
        // the view.
        view->initWithFrame(CGRectMake(50, 200, 290, 60));
        window->addSubview(view);
        target = PressTarget::alloc()->init();
        press = UILongPressGestureRecognizer::alloc()->init();
        press->addTarget_action(target, SELECTOR("pressed:"));
        view->addGestureRecognizer(press);
    }
    Ref<CancelLogView> view;
    Ref<PressTarget> target;
    Ref<UILongPressGestureRecognizer> press;
};

// Each case holds for half its time, moves, then holds for the other half. In the drift cases the
// move comes at 0.3 s, while the recogniser is still waiting; 8 and 12 points lie on either side
// of the movement it puts up with.
TEST_F(LongPressTest, BeginsOnlyForAFingerHeldStillForHalfASecond) {
    struct Case {
        const char* name;
        double hold;   // seconds down before lifting
        CGFloat drift; // points moved, half-way through the hold
        bool begins;
    } cases[] = {
        {"lifted at 0.45 s", 0.45, 0, false},
        {"held 0.5 s", 0.5, 0, true},
        {"held 2 s", 2, 0, true},
        {"drifting 8 points", 0.6, 8, true},
        {"drifting 12 points", 0.6, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        // Set before the touch goes down; the manual clock stands still between the two lines, so
        // logged times count from the touch itself.
        target->downAt = CACurrentMediaTime();
        Ref<UITouch> touch = touchDown({100, 230});
        frames(c.hold / 2);
        touchMove(touch, {100 + c.drift, 230});
        frames(c.hold / 2);
        touchUp(touch, {100 + c.drift, 230});
        if (!c.begins) {
            EXPECT_EQ(gCalls, std::vector<std::string>{"view.ended"});
        } else {
            // Guards the indexing below. It is a minimum, not an exact count, because a move after
            // the press has begun, as in the 2 s case, may log further states between the first
            // entries and the last.
            ASSERT_GE(gCalls.size(), 3u);
            // Began on the first frame at or after 0.5 s, the touch taken from the view then.
            const std::string began = gCalls[0];
            ASSERT_EQ(began.rfind("press.1@", 0), 0u) << began;
            // "press.1@" is 8 characters long, so the time starts at index 8.
            const double at = std::stod(began.substr(8));
            // With frames of 1/60 s the start must fall between 0.5 and about 0.5167 s. The slack
            // of a millionth covers the six-decimal text and the summed frame steps.
            EXPECT_GE(at, 0.5 - 1e-6);
            EXPECT_LT(at, 0.5 + kFrame + 1e-6);
            EXPECT_EQ(gCalls[1], "view.cancelled");
            EXPECT_EQ(gCalls.back().rfind("press.3@", 0), 0u) << "ends with the lift";
        }
        // Puts a second between this lift and the next case's touch, on the same view and
        // recogniser.
        advance(1);
    }
}

TEST_F(LongPressTest, ATapOfTheSameViewFailsOnceThePressBegins) {
    Ref<UITapGestureRecognizer> tapRecognizer = UITapGestureRecognizer::alloc()->init();
    tapRecognizer->addTarget_action(target, SELECTOR("tapped"));
    view->addGestureRecognizer(tapRecognizer);

    tap({100, 230});
    // The tap recogniser acts first and then takes the touch, so the view hears a cancel even for
    // a quick tap.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"tap", "view.cancelled"}))
        << "a quick tap stays a tap";

    gCalls.clear();
    Ref<UITouch> touch = touchDown({100, 230});
    frames(0.7);
    // Checked with the finger still down: the tap fails because the press began, not because of
    // the lift.
    EXPECT_EQ(tapRecognizer->state(), UIGestureRecognizerStateFailed);
    touchUp(touch, {100, 230});
    // The press logs its own entries here, so the loop looks just for a tap instead of comparing
    // the whole list.
    for (const std::string& call : gCalls)
        EXPECT_NE(call, "tap");
}

TEST_F(LongPressTest, ARecogniserTakenOffItsViewWhileWaitingNeverBegins) {
    Ref<UITouch> touch = touchDown({100, 230});
    // 0.2 s and then 0.5 s make 0.7 s with the finger down, well past the half second at which the
    // press would have begun.
    frames(0.2);
    view->removeGestureRecognizer(press);
    // Drops the fixture's own reference too, so the wait under way has to cope with the recogniser
    // being let go by both view and test.
    press = nullptr;
    frames(0.5);
    touchUp(touch, {100, 230});
    EXPECT_EQ(gCalls, std::vector<std::string>{"view.ended"});
}

// ---- The context menu

Ref<UIAction> logged(const char* title, const char* symbol, UIMenuElementAttributes attributes) {
    // The handler captures the title pointer, not a copy of the text, so pass a string that
    // outlives the action, such as a literal. A null symbol gives an action without an image.
    Ref<UIAction> action = UIAction::actionWithTitle_image_identifier_handler(
        title, symbol ? UIImage::systemImageNamed(symbol).get() : nullptr, std::nullopt,
        [title](UIAction*) { gCalls.push_back(std::string("chose ") + title); });
    action->setAttributes(attributes);
    return action;
}

// Every label under `view`, front-most last, with its text colour.
void collectLabels(UIView* view, std::vector<UILabel*>& labels) {
    // The view comes before its subviews, and those in their own order, so the list follows
    // drawing order and not position on screen.
    if (view->isKindOfClass(UILabel::objcClass())) labels.push_back(static_cast<UILabel*>(view));
    for (const Ref<UIView>& sub : view->subviews())
        collectLabels(sub, labels);
}

class ContextMenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        gCalls.clear();
        // The record is static and outlives a test; without this, the haptic count would include
        // feedback from earlier ones.
        UIFeedbackGenerator::clearRecordedFeedback();
        source = CancelLogView::alloc();
        // With its origin at (20, 300), a press at (60, 320) in the window is (40, 20) in this
        // view, which is what the delegate should log.
        source->initWithFrame(CGRectMake(20, 300, 350, 80));
        window->addSubview(source);
        delegate = MenuDelegate::alloc()->init();
        delegate->configuration =
            UIContextMenuConfiguration::configurationWithIdentifier_previewProvider_actionProvider(
                std::nullopt, {}, [](const std::vector<Ref<UIMenuElement>>&) {
                    // Covers the kinds of row: plain, hidden, destructive, and a disabled one
                    // inside an untitled submenu, which shows as a group of its own in the same
                    // menu. The actions are made anew each time the provider runs.
                    return UIMenu::menuWithTitle_children(
                        "",
                        {logged("Choose Photo", "photo", 0),
                         logged("Never Shown", nullptr, UIMenuElementAttributesHidden),
                         logged("Remove Photo", "trash", UIMenuElementAttributesDestructive),
                         UIMenu::menuWithTitle_children(
                             "", {logged("Greyed", nullptr, UIMenuElementAttributesDisabled)})});
                });
        interaction = UIContextMenuInteraction::alloc()->initWithDelegate(delegate);
        source->addInteraction(interaction);
    }

    // Holds just long enough for the press to begin, lifts, then waits out the appearance so that
    // the platters are measured at their final places. It asserts nothing, as some tests expect no
    // menu.
    void longPress(CGPoint at) {
        Ref<UITouch> touch = touchDown(at);
        frames(UIContextMenuInteraction::kPressDuration);
        touchUp(touch, at);
        frames(UIContextMenuInteraction::kAppearDuration);
    }

    // Null when no menu is up or no label has that text. It searches the whole container, preview
    // included, and returns the first match in drawing order.
    UILabel* label(const std::string& text) {
        std::vector<UILabel*> labels;
        if (UIView* c = interaction->menuContainerView()) collectLabels(c, labels);
        for (UILabel* l : labels)
            if (l->text() == text) return l;
        return nullptr;
    }

    // Platters and source sit in different parent views; window coordinates make their rectangles
    // comparable.
    CGRect inWindow(UIView* v) { return v->convertRect_toView(v->bounds(), window); }

    CGPoint centreInWindow(UIView* v) {
        const CGRect r = v->convertRect_toView(v->bounds(), window);
        return {CGRectGetMidX(r), CGRectGetMidY(r)};
    }

    Ref<CancelLogView> source;
    Ref<MenuDelegate> delegate;
    Ref<UIContextMenuInteraction> interaction;
};

TEST_F(ContextMenuTest, APressOpensTheMenuWithALightImpactAndItsVisibleActionsInOrder) {
    longPress({60, 320});

    ASSERT_TRUE(interaction->isMenuVisible());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"asked at 40,20", "view.cancelled"}))
        << "asked in the view's coordinates; the view lost the touch";
    const auto& haptics = UIFeedbackGenerator::recordedFeedback();
    ASSERT_EQ(haptics.size(), 1u);
    EXPECT_EQ(haptics[0].kind, "impact");
    EXPECT_EQ(haptics[0].style, "light");

    // The container has to be the window's last subview, so that it lies in front of the rest and
    // gets the touches first.
    EXPECT_EQ(window->subviews().back().get(), interaction->menuContainerView());
    std::vector<UILabel*> labels;
    collectLabels(interaction->menuPlatterView(), labels);
    // Rows are laid back to front under their separators; order them top to bottom.
    std::sort(labels.begin(), labels.end(), [&](UILabel* a, UILabel* b) {
        return a->convertRect_toView(a->bounds(), window).origin.y <
               b->convertRect_toView(b->bounds(), window).origin.y;
    });
    std::vector<std::string> titles;
    for (UILabel* l : labels)
        titles.push_back(l->text().value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Choose Photo", "Remove Photo", "Greyed"}));
    EXPECT_EQ(label("Remove Photo")->textColor(), UIColor::systemRedColor());
    EXPECT_EQ(label("Choose Photo")->textColor(), UIColor::labelColor());
    EXPECT_EQ(label("Greyed")->textColor(), UIColor::tertiaryLabelColor());

    // Two rows, a group gap, one row.
    const CGRect menu = inWindow(interaction->menuPlatterView());
    // Three rows and one gap: the hidden action takes up no height, and the submenu adds a gap but
    // no title row.
    EXPECT_DOUBLE_EQ(menu.size.height, 3 * UIContextMenuInteraction::kRowHeight +
                                           UIContextMenuInteraction::kGroupGap);
    EXPECT_DOUBLE_EQ(menu.size.width, UIContextMenuInteraction::kMenuWidth);
    const CGRect preview = inWindow(interaction->previewPlatterView());
    EXPECT_DOUBLE_EQ(menu.origin.y, CGRectGetMaxY(preview) + UIContextMenuInteraction::kGap);
    EXPECT_EQ(preview.size, source->bounds().size) << "no preview provider: the view itself";
    EXPECT_EQ(preview.origin, source->frame().origin) << "where the view is, as it fits";
}

TEST_F(ContextMenuTest, TheMenuClosesOnATapOutsideOrOnARowAndRunsOnlyTheChosenAction) {
    struct Case {
        const char* name;
        const char* row; // nullptr: a tap on the backdrop
        bool closes;
        std::vector<std::string> calls;
    } cases[] = {
        {"outside", nullptr, true, {}},
        {"on an action", "Choose Photo", true, {"chose Choose Photo"}},
        {"on a destructive action", "Remove Photo", true, {"chose Remove Photo"}},
        {"on a disabled action", "Greyed", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        longPress({60, 320});
        ASSERT_TRUE(interaction->isMenuVisible());
        // Opening the menu logged the question and the cancelled touch; clearing leaves just what
        // the tap causes.
        gCalls.clear();
        // (195, 120) is backdrop: the preview stays at the source's place from y 300 down, and the
        // menu hangs below it.
        tap(c.row ? centreInWindow(label(c.row)) : CGPoint{195, 120});
        EXPECT_EQ(gCalls, c.calls);
        EXPECT_EQ(interaction->isMenuVisible(), !c.closes);
        EXPECT_EQ(interaction->menuContainerView() == nullptr, c.closes)
            << "gone once the fade has run";
        // A disabled row leaves the menu open, so it is closed by hand; otherwise the next case
        // would press on a window still covered by it.
        if (!c.closes) interaction->dismissMenu();
        advance(1);
        EXPECT_EQ(interaction->menuContainerView(), nullptr);
    }
}

TEST_F(ContextMenuTest, NoConfigurationOpensNothingAndAPlainTapStaysATap) {
    Ref<PressTarget> tapTarget = PressTarget::alloc()->init();
    Ref<UITapGestureRecognizer> tapRecognizer = UITapGestureRecognizer::alloc()->init();
    tapRecognizer->addTarget_action(tapTarget, SELECTOR("tapped"));
    source->addGestureRecognizer(tapRecognizer);

    tap({60, 320});
    // There is no "asked at" entry: a quick tap ends before the delegate is consulted.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"tap", "view.cancelled"}));
    EXPECT_FALSE(interaction->isMenuVisible());

    gCalls.clear();
    // Without the tap recogniser, the second half shows what the long press alone does to the
    // touch.
    source->removeGestureRecognizer(tapRecognizer);
    delegate->configuration = nullptr;
    longPress({60, 320});
    EXPECT_EQ(gCalls, (std::vector<std::string>{"asked at 40,20", "view.ended"}))
        << "the press failed: the view keeps its touch";
    EXPECT_EQ(interaction->menuContainerView(), nullptr);
    // Nothing was cleared since SetUp, so this covers both the tap and the declined press: the
    // impact belongs to a menu that opens.
    EXPECT_TRUE(UIFeedbackGenerator::recordedFeedback().empty());
}

TEST_F(ContextMenuTest, AnInteractionTakenOffItsViewOpensNothing) {
    source->removeInteraction(interaction);
    // The interaction's recogniser is the only one this view had, so an empty list shows that it
    // left along with the interaction.
    EXPECT_TRUE(source->gestureRecognizers().empty());
    EXPECT_EQ(interaction->view(), nullptr);
    longPress({60, 320});
    EXPECT_EQ(gCalls, std::vector<std::string>{"view.ended"});

    Ref<UIView> other = UIView::alloc()->initWithFrame(CGRectMake(0, 500, 390, 60));
    window->addSubview(other);
    other->addInteraction(interaction);
    // Added to a second view while still on the first, the interaction must take its recogniser
    // along; left behind, it would open menus from both.
    source->addInteraction(interaction);
    EXPECT_TRUE(other->gestureRecognizers().empty()) << "moved, not shared";
    EXPECT_EQ(source->gestureRecognizers().size(), 1u);
}

// The cases strain the layout in turn: 900 points is taller than the 844 point window, a row
// ending at y 820 leaves 24 points below for the menu, and an icon centred at x 330 puts the menu
// on the right.
TEST_F(ContextMenuTest, APreviewShrinksToFitWithTheMenuAndMovesUpFromTheBottom) {
    struct Case {
        const char* name;
        CGRect sourceFrame;
        CGSize preferred;
    } cases[] = {
        {"a tall preview", CGRectMake(20, 300, 350, 80), {300, 900}},
        {"a row near the bottom", CGRectMake(20, 740, 350, 80), {0, 0}},
        {"a small icon at the right", CGRectMake(300, 100, 60, 60), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source->setFrame(c.sourceFrame);
        // Copied into the provider by value, since the configuration keeps the provider and runs
        // it later, during the press.
        const CGSize preferred = c.preferred;
        delegate->configuration =
            UIContextMenuConfiguration::configurationWithIdentifier_previewProvider_actionProvider(
                std::nullopt,
                [preferred]() -> Ref<UIViewController> {
                    // A zero width stands for no preview controller; the preview is then the
                    // source view itself, and the wanted size below is the source's.
                    if (preferred.width == 0) return nullptr;
                    Ref<UIViewController> c = UIViewController::alloc()->init();
                    c->setPreferredContentSize(preferred);
                    return c;
                },
                [](const std::vector<Ref<UIMenuElement>>&) {
                    return UIMenu::menuWithTitle_children(
                        "", {logged("One", nullptr, 0), logged("Two", nullptr, 0)});
                });
        longPress({CGRectGetMidX(c.sourceFrame), CGRectGetMidY(c.sourceFrame)});
        ASSERT_TRUE(interaction->isMenuVisible());
        const CGRect preview = inWindow(interaction->previewPlatterView());
        const CGRect menu = inWindow(interaction->menuPlatterView());
        const CGSize wanted = c.preferred.width > 0 ? c.preferred : c.sourceFrame.size;
        // Shrinking must scale both sides alike: 300 by 900 has to stay at one to three, whatever
        // height is left for it.
        EXPECT_NEAR(preview.size.width / preview.size.height, wanted.width / wanted.height, 1e-9)
            << "keeps its shape";
        EXPECT_LE(preview.size.width, wanted.width);
        // Everything inside the safe area less the margin.
        const UIEdgeInsets safe = window->safeAreaInsets();
        const CGFloat m = UIContextMenuInteraction::kScreenMargin;
        for (CGRect r : {preview, menu}) {
            EXPECT_GE(CGRectGetMinX(r), m - 1e-9);
            EXPECT_LE(CGRectGetMaxX(r), 390 - m + 1e-9);
            EXPECT_GE(CGRectGetMinY(r), safe.top + m - 1e-9);
            EXPECT_LE(CGRectGetMaxY(r), 844 - safe.bottom - m + 1e-9);
        }
        // The menu hangs from the preview's edge on the side the preview is on.
        if (CGRectGetMidX(preview) < 195)
            EXPECT_DOUBLE_EQ(CGRectGetMinX(menu), CGRectGetMinX(preview));
        else
            EXPECT_DOUBLE_EQ(CGRectGetMaxX(menu), CGRectGetMaxX(preview));
        // The next case moves the source and presses again, so the menu must be closed and its
        // fade finished by then.
        interaction->dismissMenu();
        advance(1);
    }
}

} // namespace
