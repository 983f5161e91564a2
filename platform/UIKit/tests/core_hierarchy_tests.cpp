/*
 * Checks the view tree: defaults, subview order, ownership, hit testing, coordinate conversion and
 * tint inheritance. Views carry integer tags, so the order of a parent's subviews or the result of
 * a hit test can be compared as plain numbers. The tests build small trees by hand and change them
 * step by step, so later expectations in a test depend on the earlier moves. A probe subclass
 * counts tint notifications; its runtime implementation stands at file scope, before the test that
 * uses it.
 */
#include <CoreGraphics/CGAffineTransform.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>
#include <objc/Weak.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Ref<UIView> makeView(CGRect frame, int64_t tag) {
    Ref<UIView> v = UIView::alloc()->initWithFrame(frame);
    v->setTag(tag);
    return v;
}

// Reads the subviews from back to front, so the last tag belongs to the frontmost view.
std::vector<int64_t> tags(const UIView* parent) {
    std::vector<int64_t> out;
    for (const Ref<UIView>& v : parent->subviews())
        out.push_back(v->tag());
    return out;
}

TEST(UIViewDefaults, AsOnTheDevice) {
    Ref<UIView> v = UIView::alloc()->init();
    EXPECT_EQ(v->frame(), CGRectZero);
    EXPECT_EQ(v->alpha(), 1);
    EXPECT_FALSE(v->isHidden());
    EXPECT_TRUE(v->isUserInteractionEnabled());
    EXPECT_FALSE(v->clipsToBounds());
    EXPECT_EQ(v->contentMode(), UIViewContentModeScaleToFill);
    EXPECT_EQ(v->autoresizingMask(), UIViewAutoresizingNone);
    EXPECT_TRUE(v->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(v->backgroundColor(), nullptr);
    EXPECT_EQ(v->contentHuggingPriorityForAxis(UILayoutConstraintAxisHorizontal), 250);
    EXPECT_EQ(v->contentCompressionResistancePriorityForAxis(UILayoutConstraintAxisVertical), 750);
    EXPECT_EQ(v->intrinsicContentSize(),
              CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric));
    ASSERT_NE(v->layer(), nullptr);
    // The link back from layer to view: the layer's delegate is the view that owns it.
    EXPECT_EQ(v->layer()->delegate(), v.get());
    // Clipping is the layer's masksToBounds, one state seen from both sides.
    v->layer()->setMasksToBounds(true);
    EXPECT_TRUE(v->clipsToBounds());
    // Goes the other way from the check above: set on the view, read on the layer. A copy kept on
    // either side would fail one of the two.
    v->setClipsToBounds(false);
    EXPECT_FALSE(v->layer()->masksToBounds());
    EXPECT_EQ(v->layer()->cornerCurve(), kCACornerCurveCircular);
    // The mask values are bits, 2 for the width and 16 for the height, so the combination is 18.
    EXPECT_EQ(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, 18u);
}

// Each row inserts views tagged 1, 2, 3... in turn at the given indexes into an empty parent.
TEST(UIViewHierarchy, InsertSubviewAtIndexOrder) {
    struct Case {
        const char* name;
        std::vector<int64_t> indexes;
        std::vector<int64_t> order; // back to front
    };
    // An index is limited to the range from 0 to the current count. For "into the middle", the
    // list grows as [1], then [1, 2], then view 3 enters at index 1 and gives [1, 3, 2].
    const Case cases[] = {
        {"appending", {0, 1, 2}, {1, 2, 3}},
        {"always at the back", {0, 0, 0}, {3, 2, 1}},
        {"into the middle", {0, 1, 1}, {1, 3, 2}},
        {"beyond the count is the front", {0, 5, 100}, {1, 2, 3}},
        {"negative is the back", {0, -1, -7}, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<UIView> parent = UIView::alloc()->init();
        int64_t tag = 0;
        // The tag rises with each insertion, so a tag tells when its view was added. The parent is
        // the owner left after the temporary Ref is gone.
        for (int64_t index : c.indexes)
            parent->insertSubview_atIndex(makeView(CGRectZero, ++tag), index);
        EXPECT_EQ(tags(parent), c.order);
        for (const Ref<UIView>& v : parent->subviews())
            EXPECT_EQ(v->superview(), parent.get());
    }
}

TEST(UIViewHierarchy, MovingBetweenParentsAndWithinOne) {
    Ref<UIView> a = UIView::alloc()->init();
    Ref<UIView> b = UIView::alloc()->init();
    Ref<UIView> v1 = makeView(CGRectZero, 1), v2 = makeView(CGRectZero, 2),
                v3 = makeView(CGRectZero, 3);
    a->addSubview(v1);
    a->addSubview(v2);
    a->addSubview(v3);

    // No removal is needed first: inserting into b takes the view out of a, so a view has one
    // superview at a time.
    b->insertSubview_atIndex(v2, 0);
    EXPECT_EQ(tags(a), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(tags(b), (std::vector<int64_t>{2}));
    EXPECT_EQ(v2->superview(), b.get());

    // Re-inserting into the same parent only reorders.
    a->insertSubview_atIndex(v3, 0);
    EXPECT_EQ(tags(a), (std::vector<int64_t>{3, 1}));
    a->addSubview(v3);
    EXPECT_EQ(tags(a), (std::vector<int64_t>{1, 3}));
    // v2 still belongs to b here, so this both moves it between parents and places it relative to
    // a sibling.
    a->insertSubview_belowSubview(v2, v1);
    EXPECT_EQ(tags(a), (std::vector<int64_t>{2, 1, 3}));
    // v2 is now a sibling that moves within the list. Taking it out of [2, 1, 3] leaves [1, 3],
    // and the place above view 3 is then the end.
    a->insertSubview_aboveSubview(v2, v3);
    EXPECT_EQ(tags(a), (std::vector<int64_t>{1, 3, 2}));
    // From [1, 3, 2], sending v2 back gives [2, 1, 3], and bringing v1 forward gives [2, 3, 1].
    a->sendSubviewToBack(v2);
    a->bringSubviewToFront(v1);
    EXPECT_EQ(tags(a), (std::vector<int64_t>{2, 3, 1}));
    EXPECT_TRUE(b->subviews().empty());

    // A view cannot become its own descendant's child.
    v1->addSubview(a);
    EXPECT_EQ(a->superview(), nullptr);
    // The same rule for the shortest cycle, a view added to itself; the request is ignored.
    v1->addSubview(v1);
    EXPECT_TRUE(v1->subviews().empty());
}

TEST(UIViewHierarchy, RemovedViewIsFreedWhenLastOwnerLetsGo) {
    Ref<UIWindow> window = UIWindow::alloc()->init();
    Weak<UIView> weak;
    {
        // The block ends this Ref's life, which leaves the window's subview list as the one owner
        // while the weak reference keeps watching.
        Ref<UIView> v = UIView::alloc()->init();
        weak = v.get();
        window->addSubview(v);
        EXPECT_EQ(v->window(), window.get());
    }
    ASSERT_TRUE(weak);
    // Called through the weak reference, which does not keep the view alive: the removal gives up
    // the last owner and the weak reference turns null.
    weak->removeFromSuperview();
    EXPECT_FALSE(weak) << "the superview held the last reference";
    EXPECT_TRUE(window->subviews().empty());
}

// The device's rules: hidden, nearly transparent and non-interactive views take no touches and
// neither do their subviews; the frontmost hit wins; a point outside a view is not offered to
// its subviews even where they stick out.
TEST(UIViewHitTest, ExclusionRulesAndOrder) {
    struct Case {
        const char* name;
        bool hidden;
        CGFloat alpha;
        bool interactive;
        CGPoint point;
        int64_t expected; // tag of the view hit; 0 for none
    };
    // In root coordinates, view 2 covers 10..60, view 3 covers 20..70 and view 4 covers 25..65 on
    // both axes. At (30, 30) views 2, 3 and 4 overlap, so the answer shows whether the front
    // subtree was skipped. View 5 starts at x = 20 + 5 + 60 = 85 and y = 45, so (95, 45) lies in
    // it but outside view 3, and the root takes the touch.
    const Case cases[] = {
        {"front view wins over the back one", false, 1, true, {22, 22}, 3},
        {"back view where the front one does not reach", false, 1, true, {15, 15}, 2},
        {"hidden front view and its subtree let the touch through", true, 1, true, {30, 30}, 2},
        {"alpha below 0.01 lets it through", false, 0.009, true, {30, 30}, 2},
        {"alpha 0.01 still takes it", false, 0.01, true, {30, 30}, 4},
        {"no interaction lets it through", false, 1, false, {30, 30}, 2},
        {"the parent itself", false, 1, true, {90, 90}, 1},
        {"outside everything", false, 1, true, {150, 150}, 0},
        {"child sticking out of its parent", false, 1, true, {95, 45}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<UIView> root = makeView(CGRectMake(0, 0, 100, 100), 1);
        Ref<UIView> back = makeView(CGRectMake(10, 10, 50, 50), 2);
        Ref<UIView> front = makeView(CGRectMake(20, 20, 50, 50), 3);
        Ref<UIView> inner = makeView(CGRectMake(5, 5, 40, 40), 4);
        root->addSubview(back);
        root->addSubview(front);
        front->addSubview(inner);
        Ref<UIView> outside = makeView(CGRectMake(60, 20, 100, 10), 5);
        inner->addSubview(outside);
        // These settings go on view 3 alone, yet they must also decide for view 4 inside it.
        front->setHidden(c.hidden);
        front->setAlpha(c.alpha);
        front->setUserInteractionEnabled(c.interactive);
        UIView* hit = root->hitTest_withEvent(c.point, nullptr);
        // The tags start at 1, which leaves 0 free to stand for no hit.
        EXPECT_EQ(hit ? hit->tag() : 0, c.expected);
    }
}

TEST(UIViewHitTest, TransformsAreConsidered) {
    Ref<UIView> root = makeView(CGRectMake(0, 0, 200, 200), 1);
    Ref<UIView> v = makeView(CGRectMake(50, 50, 20, 20), 2);
    root->addSubview(v);
    // The view spans 50..70 here, so x = 45 falls to the root.
    EXPECT_EQ(root->hitTest_withEvent({45, 60}, nullptr)->tag(), 1);
    v->setTransform(CGAffineTransformMakeScale(2, 2)); // now covers 40..80
    EXPECT_EQ(root->hitTest_withEvent({45, 60}, nullptr)->tag(), 2);
    EXPECT_EQ(root->hitTest_withEvent({85, 60}, nullptr)->tag(), 1);
}

TEST(UIViewCoordinates, ConversionThroughOffsetsBoundsAndTransforms) {
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
    Ref<UIScrollView> scroll = UIScrollView::alloc()->initWithFrame(CGRectMake(0, 100, 390, 600));
    Ref<UIView> page = UIView::alloc()->initWithFrame(CGRectMake(780, 0, 390, 600));
    window->addSubview(scroll);
    scroll->addSubview(page);
    scroll->setContentSize({1170, 600});
    // Scrolling moves the origin of the scroll view's bounds and leaves the page's frame alone;
    // conversion subtracts that origin on the way up.
    scroll->setContentOffset({780, 0});
    EXPECT_EQ(scroll->bounds().origin, CGPointMake(780, 0));
    EXPECT_TRUE(scroll->clipsToBounds());

    // A null target means the window. For x: 10 + 780 - 780 = 10; for y: 20 + 0 + 100 = 120.
    EXPECT_EQ(page->convertPoint_toView({10, 20}, nullptr), CGPointMake(10, 120));
    EXPECT_EQ(page->convertPoint_toView({10, 20}, window), CGPointMake(10, 120));
    EXPECT_EQ(window->convertPoint_toView({10, 120}, page), CGPointMake(10, 20));
    EXPECT_EQ(page->convertPoint_fromView({10, 120}, nullptr), CGPointMake(10, 20));
    // The page begins exactly at the scroll offset, so on the window it covers the scroll view's
    // own frame.
    EXPECT_EQ(page->convertRect_toView(page->bounds(), window), CGRectMake(0, 100, 390, 600));
    EXPECT_EQ(window->hitTest_withEvent({10, 120}, nullptr), nullptr) << "windows start hidden";
    window->setHidden(false);
    EXPECT_EQ(window->hitTest_withEvent({10, 120}, nullptr), page.get());

    Ref<UIView> scaled = UIView::alloc()->initWithFrame(CGRectMake(100, 100, 100, 100));
    page->addSubview(scaled);
    scaled->setTransform(CGAffineTransformMakeScale(0.5, 0.5)); // shows at 125..175
    const CGRect seen = scaled->convertRect_toView(scaled->bounds(), page);
    EXPECT_DOUBLE_EQ(seen.origin.x, 125);
    EXPECT_DOUBLE_EQ(seen.size.width, 50);
    // The frame is the bounds converted to the superview. The centre is 150 and half the scaled
    // width 25, which gives 125.
    EXPECT_EQ(scaled->frame(), seen);
}

// Counts how often a view is told that its effective tint changed. The tests read the counter
// directly.
class TintProbeView : public UIView {
    OBJC_CLASS(TintProbeView, UIView)
    void tintColorDidChange() override { ++changes; }
    int changes = 0;
};

} // namespace

OBJC_IMPLEMENT(TintProbeView)

namespace {

TEST(UIViewTint, InheritedDownTheTreeUntilSet) {
    Ref<UIView> root = UIView::alloc()->init();
    Ref<TintProbeView> mid = TintProbeView::alloc()->init();
    Ref<TintProbeView> leaf = TintProbeView::alloc()->init();
    root->addSubview(mid);
    mid->addSubview(leaf);
    // With no tint set anywhere up the tree, the system blue is the fallback.
    EXPECT_EQ(leaf->tintColor(), UIColor::systemBlueColor());

    root->setTintColor(UIColor::redColor());
    EXPECT_EQ(leaf->tintColor(), UIColor::redColor());
    // One change at the root reaches both levels, once per view, since neither has a tint of its
    // own.
    EXPECT_EQ(mid->changes, 1);
    EXPECT_EQ(leaf->changes, 1);

    leaf->setTintColor(UIColor::greenColor());
    root->setTintColor(UIColor::blueColor());
    EXPECT_EQ(mid->tintColor(), UIColor::blueColor());
    EXPECT_EQ(leaf->tintColor(), UIColor::greenColor());
    // The two calls are the root's change to red and the leaf's own change to green. The root's
    // change to blue adds none here.
    EXPECT_EQ(leaf->changes, 2) << "its own tint shields it from the parent's change";

    // Null clears the leaf's own tint, so it takes the blue that came from the root in the
    // meantime.
    leaf->setTintColor(nullptr);
    EXPECT_EQ(leaf->tintColor(), UIColor::blueColor());
}

} // namespace
