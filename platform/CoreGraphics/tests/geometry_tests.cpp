// CoreGraphics' geometry: rectangles' edges and containment, affine transforms.
#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGGeometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Needed because the rotations are inexact: the cosine of the double nearest pi / 2 is about
// 6e-17, not 0.
constexpr double kEps = 1e-9;

void expectPoint(CGPoint actual, CGPoint expected) {
    EXPECT_NEAR(actual.x, expected.x, kEps);
    EXPECT_NEAR(actual.y, expected.y, kEps);
}

// Compares the raw origin and size without standardising, so a result with a negative size fails
// even when it covers the expected area.
void expectRect(CGRect actual, CGRect expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, kEps);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, kEps);
    EXPECT_NEAR(actual.size.width, expected.size.width, kEps);
    EXPECT_NEAR(actual.size.height, expected.size.height, kEps);
}

// The Get functions read a rectangle with a negative size as its standardised form, so a
// rectangle and its flipped twin agree on every edge.
TEST(CoreGraphicsGeometry, EdgesOfNormalAndFlippedRectangles) {
    struct Case {
        const char* name;
        CGRect rect;
        CGFloat minX, midX, maxX, minY, midY, maxY, width, height;
    };
    // The flipped rows describe the plain rectangle from another corner: x = 40 with width -30
    // runs back to 10, so the minimum is 10, the middle 25 and the maximum 40.
    const Case cases[] = {
        {"plain", CGRectMake(10, 20, 30, 40), 10, 25, 40, 20, 40, 60, 30, 40},
        {"negative width", CGRectMake(40, 20, -30, 40), 10, 25, 40, 20, 40, 60, 30, 40},
        {"negative both", CGRectMake(40, 60, -30, -40), 10, 25, 40, 20, 40, 60, 30, 40},
        {"empty", CGRectZero, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison is fine here, since doubles hold these small whole numbers and their
        // sums and halves exactly.
        EXPECT_EQ(CGRectGetMinX(c.rect), c.minX);
        EXPECT_EQ(CGRectGetMidX(c.rect), c.midX);
        EXPECT_EQ(CGRectGetMaxX(c.rect), c.maxX);
        EXPECT_EQ(CGRectGetMinY(c.rect), c.minY);
        EXPECT_EQ(CGRectGetMidY(c.rect), c.midY);
        EXPECT_EQ(CGRectGetMaxY(c.rect), c.maxY);
        EXPECT_EQ(CGRectGetWidth(c.rect), c.width);
        EXPECT_EQ(CGRectGetHeight(c.rect), c.height);
    }
    // The fields of these two differ, so a comparison field by field would call them unequal; only
    // the standardised forms match.
    EXPECT_TRUE(CGRectEqualToRect(CGRectMake(40, 60, -30, -40), CGRectMake(10, 20, 30, 40)));
    EXPECT_FALSE(CGRectEqualToRect(CGRectMake(10, 20, 30, 40), CGRectMake(10, 20, 30, 41)));
}

// Half-open edges mean that of two rectangles side by side only one contains a point on the shared
// edge.
TEST(CoreGraphicsGeometry, ContainsPointExcludesTheMaximumEdges) {
    const CGRect r = CGRectMake(0, 0, 10, 10);
    EXPECT_TRUE(CGRectContainsPoint(r, {0, 0}));
    EXPECT_TRUE(CGRectContainsPoint(r, {9.999, 9.999}));
    EXPECT_FALSE(CGRectContainsPoint(r, {10, 5}));
    EXPECT_FALSE(CGRectContainsPoint(r, {5, 10}));
    EXPECT_FALSE(CGRectContainsPoint(r, {-0.001, 5}));
}

// Worked values: a quarter turn takes the x axis to the y axis (y points down, so clockwise on
// screen); t1 then t2 applies t1 first.
TEST(CoreGraphicsTransform, RotationScaleTranslationAndConcatenation) {
    const CGAffineTransform quarter = CGAffineTransformMakeRotation(std::numbers::pi / 2);
    expectPoint(CGPointApplyAffineTransform({1, 0}, quarter), {0, 1});
    // With a sine of 1, x' = c * y = -1 * 1; this pins the sign of c, which the point (1, 0) does
    // not touch.
    expectPoint(CGPointApplyAffineTransform({0, 1}, quarter), {-1, 0});

    const CGAffineTransform scaleThenMove = CGAffineTransformConcat(
        CGAffineTransformMakeScale(2, 3), CGAffineTransformMakeTranslation(10, 20));
    // Scaling (1, 1) gives (2, 3), and the move then gives (12, 23).
    expectPoint(CGPointApplyAffineTransform({1, 1}, scaleThenMove), {12, 23});
    const CGAffineTransform moveThenScale = CGAffineTransformConcat(
        CGAffineTransformMakeTranslation(10, 20), CGAffineTransformMakeScale(2, 3));
    // In the other order the move gives (11, 21) and the scale also multiplies the offset, giving
    // (22, 63).
    expectPoint(CGPointApplyAffineTransform({1, 1}, moveThenScale), {22, 63});

    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformIdentity));
    // Identity is judged by the values, not by how the transform was made.
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformMakeScale(1, 1)));
    EXPECT_FALSE(CGAffineTransformIsIdentity(CGAffineTransformMakeScale(0.9, 0.9)));
}

TEST(CoreGraphicsTransform, InverseUndoesAndSingularIsReturnedUnchanged) {
    // Rotation, then unequal scales, then a move leaves all six fields non-zero, so a swapped or
    // dropped term in the inverse would show in the round trip.
    const CGAffineTransform t =
        CGAffineTransformConcat(CGAffineTransformMakeRotation(0.7),
                                CGAffineTransformConcat(CGAffineTransformMakeScale(2, 0.5),
                                                        CGAffineTransformMakeTranslation(-4, 9)));
    const CGPoint p{3, -8};
    expectPoint(
        CGPointApplyAffineTransform(CGPointApplyAffineTransform(p, t), CGAffineTransformInvert(t)),
        p);
    // The scale of 0 makes the determinant 0 * 1 - 0 * 0 = 0. The result is the input itself, so
    // it is compared exactly.
    const CGAffineTransform flat = CGAffineTransformMakeScale(0, 1);
    EXPECT_EQ(CGAffineTransformInvert(flat), flat);
}

// A transformed rectangle is the bounding box of its four transformed corners.
TEST(CoreGraphicsTransform, ARectangleBecomesTheBoundingBoxOfItsCorners) {
    struct Case {
        const char* name;
        CGRect source;
        CGAffineTransform transform;
        CGRect expected;
    };
    const CGRect r = CGRectMake(10, 20, 100, 50);
    const double root2 = std::sqrt(2.0);
    // The source spans x 10 to 110 and y 20 to 70. A quarter turn maps (x, y) to (-y, x), so the
    // box spans x -70 to -20 and y 10 to 110. In the eighth turn the corner (100, 0) lands at x =
    // 50 * root2, (0, 100) at the negative of that, and (100, 100) at y = 100 * root2.
    const Case cases[] = {
        {"identity", r, CGAffineTransformIdentity, r},
        {"translation", r, CGAffineTransformMakeTranslation(-5, 7), CGRectMake(5, 27, 100, 50)},
        {"negative scale flips", r, CGAffineTransformMakeScale(-1, 2),
         CGRectMake(-110, 40, 100, 100)},
        {"quarter turn", r, CGAffineTransformMakeRotation(std::numbers::pi / 2),
         CGRectMake(-70, 10, 50, 100)},
        {"eighth turn of a square", CGRectMake(0, 0, 100, 100),
         CGAffineTransformMakeRotation(std::numbers::pi / 4),
         CGRectMake(-root2 * 50, 0, root2 * 100, root2 * 100)},
        {"a flipped rectangle is standardised first", CGRectMake(110, 70, -100, -50),
         CGAffineTransformIdentity, r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(CGRectApplyAffineTransform(c.source, c.transform), c.expected);
    }
}

} // namespace
