/*
 * Builds small view trees, pins views through ZVLayout and compares the resulting frames with ones
 * worked out by hand. Where constraints are expected to hold, the child joins its parent first,
 * since anchors can only be tied within one tree. layoutIfNeeded then runs on the outermost view
 * before frames are read, because constraints alone move nothing. The last test drops those
 * conditions on purpose and expects an untouched view.
 */
#include <ZentrovaKit/ZVLayout.h>

#include <UIKit/UIView.h>

#include <gtest/gtest.h>

namespace {

Ref<UIView> view(CGRect frame = CGRectZero) {
    return UIView::alloc()->initWithFrame(frame);
}

void expectFrame(UIView* v, CGRect expected) {
    const CGRect f = v->frame();
    EXPECT_NEAR(f.origin.x, expected.origin.x, 1e-6);
    EXPECT_NEAR(f.origin.y, expected.origin.y, 1e-6);
    EXPECT_NEAR(f.size.width, expected.size.width, 1e-6);
    EXPECT_NEAR(f.size.height, expected.size.height, 1e-6);
}

// A card inset into a 70-point row: 5 above and below, 20 at each side.
TEST(ZVLayout, PaddedEdgesInsetACardIntoARow) {
    Ref<UIView> row = view(CGRectMake(0, 0, 390, 70));
    Ref<UIView> card = view();
    row->addSubview(card);
    // Constants count rightwards and downwards, so the trailing and bottom ones are negative to
    // move inwards. The right edge is 390 - 20 = 370, which leaves a width of 370 - 20 = 350; the
    // bottom is 70 - 5 = 65, which leaves a height of 60.
    ZVLayout(card).top_padding(row->topAnchor(), 5);
    ZVLayout(card).leading_padding(row->leadingAnchor(), 20);
    ZVLayout(card).trailing_padding(row->trailingAnchor(), -20);
    ZVLayout(card).bottom_padding(row->bottomAnchor(), -5);
    EXPECT_FALSE(card->translatesAutoresizingMaskIntoConstraints());
    row->layoutIfNeeded();
    expectFrame(card, CGRectMake(20, 5, 350, 60));
}

TEST(ZVLayout, FillCoversTheSuperview) {
    Ref<UIView> container = view(CGRectMake(10, 10, 200, 120));
    Ref<UIView> child = view(CGRectMake(1, 2, 3, 4));
    container->addSubview(child);
    ZVLayout(child).fill();
    container->layoutIfNeeded();
    // The child's frame is in the container's coordinates, so the container's own origin of (10,
    // 10) does not show, and nothing of the starting frame may remain.
    expectFrame(child, CGRectMake(0, 0, 200, 120));
}

TEST(ZVLayout, SizeAndCentres) {
    Ref<UIView> parent = view(CGRectMake(0, 0, 300, 200));
    Ref<UIView> disc = view();
    Ref<UIView> icon = view();
    parent->addSubview(disc);
    disc->addSubview(icon);
    ZVLayout(disc).size(CGSizeMake(90, 90));
    ZVLayout(disc).top_padding(parent->topAnchor(), 0);
    ZVLayout(disc).x(parent->centerXAnchor());
    ZVLayout(icon).size(CGSizeMake(35, 35));
    ZVLayout(icon).x_y(disc->centerXAnchor(), disc->centerYAnchor());
    parent->layoutIfNeeded();
    // Centred across the parent: (300 - 90) / 2 = 105. The icon's frame is relative to the disc,
    // not the parent: (90 - 35) / 2 = 27.5 on both axes.
    expectFrame(disc, CGRectMake(105, 0, 90, 90));
    expectFrame(icon, CGRectMake(27.5, 27.5, 35, 35));
}

TEST(ZVLayout, YCentresVertically) {
    Ref<UIView> parent = view(CGRectMake(0, 0, 100, 60));
    Ref<UIView> square = view();
    parent->addSubview(square);
    ZVLayout(square).size(CGSizeMake(45, 45));
    ZVLayout(square).y(parent->centerYAnchor());
    ZVLayout(square).leading_padding(parent->leadingAnchor(), 10);
    parent->layoutIfNeeded();
    expectFrame(square, CGRectMake(10, 7.5, 45, 45));
}

TEST(ZVLayout, NilReceiverOrAnchorDoesNothing) {
    ZVLayout(nullptr).fill();
    ZVLayout(nullptr).size(CGSizeMake(1, 1));
    Ref<UIView> orphan = view(CGRectMake(1, 2, 3, 4));
    ZVLayout(orphan).fill(); // no superview yet
    ZVLayout(orphan).top_padding(nullptr, 3);
    // The flag must stay true: turning it off with no constraints made would leave the view with
    // no defined position at the next layout.
    EXPECT_TRUE(orphan->translatesAutoresizingMaskIntoConstraints());
    expectFrame(orphan, CGRectMake(1, 2, 3, 4));
}

} // namespace
