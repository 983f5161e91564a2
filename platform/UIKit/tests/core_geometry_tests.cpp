// A view's geometry: its frame under a transform.
#include <CoreGraphics/CGAffineTransform.h>
#include <UIKit/UIView.h>

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Needed because pi / 2 is rounded: its cosine comes out near 6e-17 and not 0, so an exact
// comparison after a quarter turn would fail.
constexpr double kEps = 1e-9;

void expectRect(CGRect actual, CGRect expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, kEps);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, kEps);
    EXPECT_NEAR(actual.size.width, expected.size.width, kEps);
    EXPECT_NEAR(actual.size.height, expected.size.height, kEps);
}

// A view's frame is the bounding box of its transformed bounds around its centre, and setting
// the transform leaves the centre and bounds alone.
TEST(UIViewGeometry, FrameFollowsTransformAroundTheCentre) {
    Ref<UIView> v = UIView::alloc()->initWithFrame(CGRectMake(10, 20, 100, 50));
    expectRect(v->frame(), CGRectMake(10, 20, 100, 50));
    v->setTransform(CGAffineTransformMakeScale(0.5, 0.5));
    // The centre is (10 + 50, 20 + 25) = (60, 45). Half size is 50x25, so the origin is (60 - 25,
    // 45 - 12.5) = (35, 32.5).
    expectRect(v->frame(), CGRectMake(35, 32.5, 50, 25));
    EXPECT_EQ(v->center(), CGPointMake(60, 45));
    EXPECT_EQ(v->bounds(), CGRectMake(0, 0, 100, 50));
    v->setTransform(CGAffineTransformMakeRotation(std::numbers::pi / 2));
    // The quarter turn swaps the sides to 50x100 around the same centre: 60 - 25 = 35 and 45 - 50
    // = -5. It replaces the earlier scale and does not combine with it.
    expectRect(v->frame(), CGRectMake(35, -5, 50, 100));
    v->setTransform(CGAffineTransformIdentity);
    // The original frame returns because the centre and bounds were kept throughout and the frame
    // is derived from them.
    expectRect(v->frame(), CGRectMake(10, 20, 100, 50));
}

} // namespace
