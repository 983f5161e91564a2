/*
 * Checks Auto Layout from the outside: tests activate constraints, run layoutIfNeeded and compare
 * the resulting frames with values worked out by hand. Most views start with a zero frame and have
 * mask translation switched off, so their frames come from the constraints; others keep
 * translation on to test how autoresizing masks live beside the solver. Changes to constraints
 * take effect at the next layout pass, so a pass stands between a change and the check of its
 * frame. Conflict reports are read by capturing stderr around the calls that cause them.
 */
#include <Foundation/NSLog.h>
#include <UIKit/NSLayoutConstraint.h>
#include <UIKit/NSLayoutDimension.h>
#include <UIKit/NSLayoutXAxisAnchor.h>
#include <UIKit/NSLayoutYAxisAnchor.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A label-like view: it wants a fixed size, as a label wants the size of its text.
class FixedSizeView : public UIView {
    OBJC_CLASS(FixedSizeView, UIView)
    CGSize intrinsicContentSize() override { return wanted; }
    // Tests write to this directly. The write alone tells the layout nothing;
    // invalidateIntrinsicContentSize must follow before a new value is used.
    CGSize wanted{100, 20};
};

// Counts layout passes that reach this view. Its layoutSubviews does nothing else, so the count is
// the whole result.
class LayoutCountingView : public UIView {
    OBJC_CLASS(LayoutCountingView, UIView)
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};

} // namespace

OBJC_IMPLEMENT(FixedSizeView)
OBJC_IMPLEMENT(LayoutCountingView)

namespace {

using Constraints = std::vector<Ref<NSLayoutConstraint>>;

// The zero default suits views whose constraints will supply the frame; views that keep
// translation on are given a real frame.
Ref<UIView> view(CGRect frame = CGRectZero) {
    return UIView::alloc()->initWithFrame(frame);
}

// Adds `child` to `parent` and switches mask translation off, as the framework's layout
// methods do.
template <class T>
T* addConstrained(UIView* parent, const Ref<T>& child) {
    // The parent's reference keeps the child alive after a temporary such as view() is gone. The
    // returned pointer is not an owner, so it is valid only while some owner remains.
    parent->addSubview(child);
    // Left on, the mask would hold the view to its zero frame and compete with the constraints
    // that a test adds.
    child->setTranslatesAutoresizingMaskIntoConstraints(false);
    return child.get();
}

// Counts matches that do not overlap: the search resumes after the end of the last match. The
// needle must not be empty, because the position would then not advance.
size_t occurrences(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

// The wallpaper cell's card: 5 points above and below, 20 at each side, in a 70-point row.
TEST(AutoLayout, CardInsetIntoARow) {
    Ref<UIView> row = view(CGRectMake(0, 0, 390, 70));
    UIView* card = addConstrained(row, view());
    // Trailing and bottom constants are negative because offsets count rightwards and downwards
    // from the row's far edges. The card gets 390 - 20 - 20 = 350 by 70 - 5 - 5 = 60.
    NSLayoutConstraint::activateConstraints({
        card->topAnchor()->constraintEqualToAnchor_constant(row->topAnchor(), 5),
        card->leadingAnchor()->constraintEqualToAnchor_constant(row->leadingAnchor(), 20),
        card->trailingAnchor()->constraintEqualToAnchor_constant(row->trailingAnchor(), -20),
        card->bottomAnchor()->constraintEqualToAnchor_constant(row->bottomAnchor(), -5),
    });
    row->layoutIfNeeded();
    EXPECT_EQ(card->frame(), CGRectMake(20, 5, 350, 60));
    EXPECT_EQ(card->frame().size.height, 60);
    EXPECT_EQ(row->frame().size.width - card->frame().size.width, 40);

    // 45-point squares centred vertically in the card sit 7.5 points from its top.
    UIView* square = addConstrained(card, view());
    // Frames are relative to the superview, so the card's own offset of (20, 5) plays no part: x =
    // 350 - 10 - 45 = 295 and y = (60 - 45) / 2 = 7.5.
    NSLayoutConstraint::activateConstraints({
        square->widthAnchor()->constraintEqualToConstant(45),
        square->heightAnchor()->constraintEqualToConstant(45),
        square->centerYAnchor()->constraintEqualToAnchor(card->centerYAnchor()),
        square->trailingAnchor()->constraintEqualToAnchor_constant(card->trailingAnchor(), -10),
    });
    row->layoutIfNeeded();
    EXPECT_EQ(square->frame(), CGRectMake(295, 7.5, 45, 45));
}

TEST(AutoLayout, FixedSizeCentredInParent) {
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
    Ref<UIView> container = view(CGRectMake(100, 200, 200, 300));
    window->addSubview(container);
    UIView* disc = addConstrained(container, view());
    // Size and centre together fix the frame: (200 - 90) / 2 = 55 across and (300 - 90) / 2 = 105
    // down. The container's origin does not enter.
    NSLayoutConstraint::activateConstraints({
        disc->widthAnchor()->constraintEqualToConstant(90),
        disc->heightAnchor()->constraintEqualToConstant(90),
        disc->centerXAnchor()->constraintEqualToAnchor(container->centerXAnchor()),
        disc->centerYAnchor()->constraintEqualToAnchor(container->centerYAnchor()),
    });
    // Starts two levels above the disc, so the pass has to reach down through a container that is
    // placed by its frame.
    window->layoutIfNeeded();
    EXPECT_EQ(disc->frame(), CGRectMake(55, 105, 90, 90));
    EXPECT_EQ(disc->center(), CGPointMake(100, 150));
    // The container keeps the frame it was given: it has no constraints of its own.
    EXPECT_EQ(container->frame(), CGRectMake(100, 200, 200, 300));
}

// A view that wants 100 points: a constraint between hugging (250) and compression resistance
// (750) decides whether it grows or shrinks.
TEST(AutoLayout, IntrinsicSizeWithHuggingAndCompression) {
    struct Case {
        const char* name;
        NSLayoutRelation relation;
        CGFloat width;
        UILayoutPriority priority;
        CGFloat expected;
    };
    // A wish to grow to 150 competes with hugging: 500 beats 250, 200 does not. A wish to shrink
    // to 60 competes with compression resistance: 500 loses to 750, 800 wins. In the first row the
    // priority 0 means that no wish is made.
    const Case cases[] = {
        {"no competition: the intrinsic width", NSLayoutRelationEqual, 0, 0, 100},
        {"a wish to grow above hugging wins", NSLayoutRelationGreaterThanOrEqual, 150, 500, 150},
        {"a wish to grow below hugging loses", NSLayoutRelationGreaterThanOrEqual, 150, 200, 100},
        {"a wish to shrink below compression loses", NSLayoutRelationLessThanOrEqual, 60, 500, 100},
        {"a wish to shrink above compression wins", NSLayoutRelationLessThanOrEqual, 60, 800, 60},
        {"a required width beats both", NSLayoutRelationEqual, 40, 1000, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<UIView> parent = view(CGRectMake(0, 0, 300, 100));
        Ref<FixedSizeView> label = FixedSizeView::alloc()->init();
        addConstrained(parent.get(), label);
        NSLayoutConstraint::activateConstraints({
            label->leadingAnchor()->constraintEqualToAnchor_constant(parent->leadingAnchor(), 8),
            label->topAnchor()->constraintEqualToAnchor(parent->topAnchor()),
        });
        if (c.priority > 0) {
            // The general form is used because the relation changes from row to row. A width
            // against a constant has no second item, hence the null and the not-an-attribute
            // marker.
            Ref<NSLayoutConstraint> wish = NSLayoutConstraint::
                constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
                    label, NSLayoutAttributeWidth, c.relation, nullptr,
                    NSLayoutAttributeNotAnAttribute, 1, c.width);
            // A new constraint is required by default, so the priority is lowered before
            // activation; otherwise the wish would enter the layout as a required one.
            wish->setPriority(c.priority);
            wish->setActive(true);
        }
        parent->layoutIfNeeded();
        // The height of 20 comes from the intrinsic size in all rows, as the wishes concern the
        // width alone.
        EXPECT_EQ(label->frame(), CGRectMake(8, 0, c.expected, 20));
    }
}

TEST(AutoLayout, InvalidatedIntrinsicSizeIsReadAgain) {
    Ref<UIView> parent = view(CGRectMake(0, 0, 300, 100));
    Ref<FixedSizeView> label = FixedSizeView::alloc()->init();
    addConstrained(parent.get(), label);
    NSLayoutConstraint::activateConstraints({
        label->centerXAnchor()->constraintEqualToAnchor(parent->centerXAnchor()),
        label->bottomAnchor()->constraintEqualToAnchor(parent->bottomAnchor()),
    });
    parent->layoutIfNeeded();
    // Position follows from the intrinsic size: (300 - 100) / 2 = 100 and 100 - 20 = 80.
    EXPECT_EQ(label->frame(), CGRectMake(100, 80, 100, 20));
    label->wanted = {60, 17};
    parent->layoutIfNeeded();
    EXPECT_EQ(label->frame().size.width, 100) << "not read again until invalidated";
    // Marks the cached size as stale. The next pass reads 60x17, which also moves the view: (300 -
    // 60) / 2 = 120 and 100 - 17 = 83.
    label->invalidateIntrinsicContentSize();
    parent->layoutIfNeeded();
    EXPECT_EQ(label->frame(), CGRectMake(120, 83, 60, 17));
}

TEST(AutoLayout, ChangingAConstantAndRemovingAConstraint) {
    Ref<UIView> root = view(CGRectMake(0, 0, 390, 844));
    UIView* header = addConstrained(root.get(), view());
    Ref<NSLayoutConstraint> top = header->topAnchor()->constraintEqualToAnchor(root->topAnchor());
    Ref<NSLayoutConstraint> height = header->heightAnchor()->constraintEqualToConstant(65);
    Ref<NSLayoutConstraint> preferred = header->heightAnchor()->constraintEqualToConstant(100);
    // Two heights can be active together because this one is weaker: the required 65 wins without
    // a conflict, and 100 waits behind it.
    preferred->setPriority(UILayoutPriorityDefaultLow);
    NSLayoutConstraint::activateConstraints({
        top,
        height,
        preferred,
        header->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
        header->widthAnchor()->constraintEqualToAnchor(root->widthAnchor()),
    });
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 390, 65));

    top->setConstant(44);
    EXPECT_EQ(header->frame().origin.y, 0) << "frames change at the layout pass";
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), CGRectMake(0, 44, 390, 65));

    // Takes the constraint out of the layout, but the local Ref keeps the object, so the same one
    // can be activated again below.
    height->setActive(false);
    EXPECT_FALSE(height->isActive());
    EXPECT_EQ(height->installedView(), nullptr);
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), CGRectMake(0, 44, 390, 100)) << "the weaker height takes over";

    height->setActive(true);
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame().size.height, 65);

    // A tracked width follows the root's resize.
    root->setFrame(CGRectMake(0, 0, 300, 600));
    root->layoutIfNeeded();
    EXPECT_EQ(header->frame(), CGRectMake(0, 44, 300, 65));
}

TEST(AutoLayout, ConflictingRequiredConstraintIsBrokenAndLoggedOnce) {
    Ref<UIView> root = view(CGRectMake(0, 0, 390, 844));
    UIView* box = addConstrained(root.get(), view());
    // Fixes everything except the width, so the two widths that follow are the only possible
    // conflict.
    NSLayoutConstraint::activateConstraints({
        box->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
        box->topAnchor()->constraintEqualToAnchor(root->topAnchor()),
        box->heightAnchor()->constraintEqualToConstant(10),
    });
    Ref<NSLayoutConstraint> first = box->widthAnchor()->constraintEqualToConstant(100);
    Ref<NSLayoutConstraint> second = box->widthAnchor()->constraintEqualToConstant(200);
    first->setActive(true);

    // Capture begins before the second width is activated, so a report is caught whether it comes
    // at activation or during layout.
    testing::internal::CaptureStderr();
    second->setActive(true);
    root->layoutIfNeeded();
    second->setConstant(300); // still conflicting: no second report
    root->layoutIfNeeded();
    root->layoutIfNeeded();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(occurrences(log, "Unable to simultaneously satisfy constraints"), 1u) << log;
    // The report must name the constraint that gave way. The first 30 characters of its
    // description are enough for the search.
    EXPECT_NE(log.find(second->description().substr(0, 30)), std::string::npos) << log;
    EXPECT_TRUE(second->isActive());
    // Active means installed; enforced means that the solution honours it. A broken constraint
    // stays installed without effect, which lets it come back later.
    EXPECT_FALSE(second->isEnforced());
    EXPECT_TRUE(first->isEnforced());
    EXPECT_EQ(box->frame(), CGRectMake(0, 0, 100, 10)) << "the earlier constraint holds";

    // Once the other one goes, a change lets the broken one in.
    first->setActive(false);
    // 250 has not been used before, so a width of 250 can only come from this change and not from
    // a leftover solution.
    second->setConstant(250);
    root->layoutIfNeeded();
    EXPECT_TRUE(second->isEnforced());
    EXPECT_EQ(box->frame().size.width, 250);
}

TEST(AutoLayout, ConstraintOnATranslatingViewConflictsWithItsMask) {
    Ref<UIView> root = view(CGRectMake(0, 0, 390, 844));
    Ref<UIView> framed = view(CGRectMake(10, 10, 50, 50));
    // The frame of a translating view acts as required constraints of its own. A width of 80
    // therefore contradicts the 50 already in place, and the later one is broken.
    root->addSubview(framed); // translation stays on
    testing::internal::CaptureStderr();
    Ref<NSLayoutConstraint> c = framed->widthAnchor()->constraintEqualToConstant(80);
    c->setActive(true);
    root->layoutIfNeeded();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(log, "Unable to simultaneously satisfy constraints"), 1u) << log;
    EXPECT_EQ(framed->frame(), CGRectMake(10, 10, 50, 50));
}

TEST(AutoLayout, ItemsWithoutACommonAncestorAreNotActivated) {
    Ref<UIView> a = view(CGRectMake(0, 0, 10, 10));
    Ref<UIView> b = view(CGRectMake(0, 0, 10, 10));
    testing::internal::CaptureStderr();
    Ref<NSLayoutConstraint> c = a->widthAnchor()->constraintEqualToAnchor(b->widthAnchor());
    // A constraint is installed on a view that contains both items. These two stand alone, so
    // there is no such view, and activation ends with a log entry and an inactive constraint.
    c->setActive(true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(c->isActive());
    EXPECT_NE(log.find("no common ancestor"), std::string::npos) << log;
}

// With translation on and no constraints a view keeps its frame exactly as set, also in a tree
// that Auto Layout lays out, and flexible masks follow the superview's size.
TEST(AutoLayout, AutoresizingMasksFollowAParentResize) {
    struct Case {
        const char* name;
        UIViewAutoresizing mask;
        CGRect after; // the child of (10, 10, 280, 180) once its 300x200 parent is 400x300
    };
    // The parent grows by 100 on both axes, and the flexible parts take up the growth. A flexible
    // width goes from 280 to 380, and a flexible left margin from 10 to 110. Two flexible side
    // margins of 10 share the growth equally, so x becomes 60.
    const Case cases[] = {
        {"none keeps the frame", UIViewAutoresizingNone, CGRectMake(10, 10, 280, 180)},
        {"flexible width and height",
         UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight,
         CGRectMake(10, 10, 380, 280)},
        {"flexible left and top margins",
         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin,
         CGRectMake(110, 110, 280, 180)},
        {"flexible side margins stay centred",
         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(60, 10, 280, 180)},
    };
    // The rows run twice with the same expected frames, since a mask must give the same answer
    // with and without constraints elsewhere in the tree.
    for (const bool withEngine : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withEngine ? ", in an Auto Layout tree" : ""));
            Ref<UIView> root = view(CGRectMake(0, 0, 500, 500));
            Ref<UIView> parent = view(CGRectMake(0, 0, 300, 200));
            Ref<UIView> child = view(CGRectMake(10, 10, 280, 180));
            root->addSubview(parent);
            parent->addSubview(child);
            child->setAutoresizingMask(c.mask);
            UIView* pinned = nullptr;
            if (withEngine) {
                pinned = addConstrained(root.get(), view());
                // One width constraint on an unrelated sibling is enough to bring the tree under
                // Auto Layout. The sibling starts at zero width.
                pinned->widthAnchor()
                    ->constraintEqualToAnchor(root->widthAnchor())
                    ->setActive(true);
            }
            root->layoutIfNeeded();
            if (pinned) {
                // Without this check the second round could pass with the constraint solver not
                // involved at all.
                ASSERT_EQ(pinned->frame().size.width, 500) << "the tree is laid out";
            }
            EXPECT_EQ(child->frame(), CGRectMake(10, 10, 280, 180));
            parent->setFrame(CGRectMake(0, 0, 400, 300));
            // Masks act inside setFrame, before a layout pass runs.
            EXPECT_EQ(child->frame(), c.after) << "at once";
            root->layoutIfNeeded();
            // The pass must not apply the growth a second time; a flexible width would then end at
            // 480.
            EXPECT_EQ(child->frame(), c.after) << "after the layout pass";
        }
    }
}

// A parent resized by constraints drags its translating children along with their masks.
TEST(AutoLayout, MaskedChildOfAConstrainedParent) {
    Ref<UIView> root = view(CGRectMake(0, 0, 390, 844));
    UIView* table = addConstrained(root.get(), view());
    Ref<NSLayoutConstraint> top =
        table->topAnchor()->constraintEqualToAnchor_constant(root->topAnchor(), 65);
    NSLayoutConstraint::activateConstraints({
        top,
        table->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
        table->trailingAnchor()->constraintEqualToAnchor(root->trailingAnchor()),
        table->bottomAnchor()->constraintEqualToAnchor(root->bottomAnchor()),
    });
    root->layoutIfNeeded();
    ASSERT_EQ(table->frame(), CGRectMake(0, 65, 390, 779));
    // Takes the table's bounds after the first pass, when they are 390x779. Taken earlier they
    // would still be zero, and the mask would start from the wrong size.
    Ref<UIView> fill = view(table->bounds());
    fill->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table->addSubview(fill);
    // Has no mask, so it should ignore the table's resize. Its half-point values would show
    // rounding if its frame went through the solver and came back changed.
    Ref<UIView> framed = view(CGRectMake(375.5, 0, 375.5, 844));
    table->addSubview(framed);

    // Raising the top from 65 to 100 takes 35 points from the table, whose bottom is pinned: 779 -
    // 35 = 744. The filling child loses the same 35.
    top->setConstant(100);
    root->layoutIfNeeded();
    EXPECT_EQ(table->frame(), CGRectMake(0, 100, 390, 744));
    EXPECT_EQ(fill->frame(), CGRectMake(0, 0, 390, 744));
    EXPECT_EQ(framed->frame(), CGRectMake(375.5, 0, 375.5, 844)) << "exactly as set";
}

TEST(AutoLayout, RemovingAViewDropsOnlyTheConstraintsThatLeaveItsSubtree) {
    Ref<UIView> root = view(CGRectMake(0, 0, 400, 400));
    UIView* card = addConstrained(root.get(), view());
    UIView* inner = addConstrained(card, view());
    Ref<NSLayoutConstraint> outward =
        card->topAnchor()->constraintEqualToAnchor_constant(root->topAnchor(), 10);
    Ref<NSLayoutConstraint> within =
        inner->leadingAnchor()->constraintEqualToAnchor_constant(card->leadingAnchor(), 7);
    NSLayoutConstraint::activateConstraints({
        outward,
        card->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
        card->widthAnchor()->constraintEqualToConstant(100),
        card->heightAnchor()->constraintEqualToConstant(100),
        within,
        inner->topAnchor()->constraintEqualToAnchor(card->topAnchor()),
        inner->widthAnchor()->constraintEqualToConstant(20),
        inner->heightAnchor()->constraintEqualToConstant(20),
    });
    // A constraint is installed on the nearest view that contains both of its items: the root for
    // card and root, the card for the card and its own child.
    EXPECT_EQ(outward->installedView(), root.get());
    EXPECT_EQ(within->installedView(), card);
    root->layoutIfNeeded();

    // card is a plain pointer and the root holds the reference to it, so this owner has to exist
    // before the removal.
    Ref<UIView> keep(card);
    card->removeFromSuperview();
    // This one ties the card to the root and cannot survive the separation. The one between card
    // and inner lies inside the moved subtree and stays.
    EXPECT_FALSE(outward->isActive());
    EXPECT_TRUE(within->isActive());

    // Moved into another tree, the card's own constraints still lay it out.
    Ref<UIView> other = view(CGRectMake(0, 0, 200, 200));
    other->addSubview(card);
    // The card's old position came from constraints to the root, which are gone, so the new parent
    // needs its own. Its 100x100 size moved along with it, which gives x = (200 - 100) / 2 = 50.
    card->centerXAnchor()->constraintEqualToAnchor(other->centerXAnchor())->setActive(true);
    card->topAnchor()->constraintEqualToAnchor(other->topAnchor())->setActive(true);
    // A changed constant shows that the surviving constraint is solved in the new tree: inner has
    // to move from 7 to 30.
    within->setConstant(30);
    other->layoutIfNeeded();
    EXPECT_EQ(card->frame(), CGRectMake(50, 0, 100, 100));
    EXPECT_EQ(inner->frame(), CGRectMake(30, 0, 20, 20));
}

TEST(AutoLayout, ScrollOffsetDoesNotMoveConstrainedContent) {
    Ref<UIView> root = view(CGRectMake(0, 0, 390, 844));
    Ref<UIScrollView> scroll = UIScrollView::alloc()->initWithFrame(root->bounds());
    root->addSubview(scroll);
    UIView* page = addConstrained(scroll.get(), view());
    // Positions relative to the scroll view count in content coordinates, so this is a second
    // page, one screen width to the right.
    NSLayoutConstraint::activateConstraints({
        page->leadingAnchor()->constraintEqualToAnchor_constant(scroll->leadingAnchor(), 390),
        page->topAnchor()->constraintEqualToAnchor(scroll->topAnchor()),
        page->widthAnchor()->constraintEqualToAnchor(scroll->widthAnchor()),
        page->heightAnchor()->constraintEqualToAnchor(scroll->heightAnchor()),
    });
    // Set before the pass, so a solver that mixed the bounds origin into its positions would place
    // the page wrongly.
    scroll->setContentOffset({390, 0});
    root->layoutIfNeeded();
    EXPECT_EQ(page->frame(), CGRectMake(390, 0, 390, 844));
    // On screen the page does move: its x of 390 less the offset of 390 is 0.
    EXPECT_EQ(page->convertPoint_toView({0, 0}, root), CGPointMake(0, 0));
}

TEST(AutoLayout, LayoutSubviewsRunsForViewsThatNeedIt) {
    Ref<UIView> root = view(CGRectMake(0, 0, 300, 300));
    Ref<LayoutCountingView> box = LayoutCountingView::alloc()->init();
    addConstrained(root.get(), box);
    Ref<NSLayoutConstraint> width = box->widthAnchor()->constraintEqualToConstant(50);
    NSLayoutConstraint::activateConstraints({
        width,
        box->heightAnchor()->constraintEqualToConstant(50),
        box->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
        box->topAnchor()->constraintEqualToAnchor(root->topAnchor()),
    });
    root->layoutIfNeeded();
    // The first pass gives the box its 50x50 size, which counts as one layout.
    EXPECT_EQ(box->layouts, 1);
    root->layoutIfNeeded();
    EXPECT_EQ(box->layouts, 1) << "nothing changed";
    width->setConstant(80);
    root->layoutIfNeeded();
    EXPECT_EQ(box->layouts, 2) << "its size changed";
    // Asks for a layout although no size has changed. The pass starts at the box itself, so the
    // request does not depend on the root.
    box->setNeedsLayout();
    box->layoutIfNeeded();
    EXPECT_EQ(box->layouts, 3);
}

} // namespace
