// Scrolling by touch: the scroll view's pan, the rubber band, paging by velocity and the settle
// on the clock.
#include "interaction_fixtures.h"

#include <QuartzCore/CADisplayLink.h>
#include <UIKit/UIPanGestureRecognizer.h>
#include <UIKit/UIScrollView.h>

#include <cmath>

namespace interaction {
namespace {

// The expected offsets are counted in this width, while the scroll view takes its frame from
// window->bounds(), so they hold as long as the window is 390 points wide.
constexpr CGFloat kPage = 390;

// Fixture with one horizontal pager of three pages. The content is 1170 points wide in a 390-point
// view, so the pages rest at 0, 390 and 780.
class ScrollTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        scroll = UIScrollView::alloc()->initWithFrame(window->bounds());
        // The height matches the page views, which leaves no vertical distance to scroll; the
        // tests rely on y staying 0.
        scroll->setContentSize(CGSizeMake(3 * kPage, 844));
        scroll->setPagingEnabled(true);
        window->addSubview(scroll);
        for (int i = 0; i < 3; ++i)
            scroll->addSubview(
                UIView::alloc()->initWithFrame(CGRectMake(i * kPage, 0, kPage, 844)));
    }

    void frame() { advance(kFrame); }
    // The drag, the lift, and the settle to its end.
    CGFloat swipe(CGPoint from, CGPoint to, double seconds) {
        // drag leaves the finger down, and the touch it returns has to be lifted before the settle
        // can start.
        Ref<UITouch> touch = drag(from, to, seconds);
        touchUp(touch, to);
        // Two frames more than the settle lasts, so its final step has run before the offset is
        // read.
        frames(UIScrollView::kSettleDuration + 2 * kFrame);
        EXPECT_FALSE(scroll->isDecelerating());
        return scroll->contentOffset().x;
    }

    Ref<UIScrollView> scroll;
};

// One swipe: the offset it starts from, the finger's path in window x, its duration, and the
// offset after the settle. Content moves against the finger, so a swipe from 300 to 120 pulls the
// offset up by 180.
struct PagingCase {
    const char* name;
    CGFloat startX;
    CGFloat fromX, toX;
    double seconds;
    CGFloat endX;
};

TEST_F(ScrollTest, AFlickPagesByVelocityAndASlowDragByDistance) {
    // Half a page is 195 points. The first flick covers just 180, but at 600 points a second, so
    // speed turns the page. The slow drags run at 100 and 125 points a second, where distance
    // decides: 100 points springs back, 250 goes on.
    const PagingCase cases[] = {
        {"a short fast flick moves one page", 0, 300, 120, 0.3, kPage},
        {"a short fast flick back", kPage, 100, 280, 0.3, 0},
        {"a slow drag of less than half a page springs back", 0, 300, 200, 1.0, 0},
        {"a slow drag of more than half a page goes on", 0, 350, 100, 2.0, kPage},
        {"a long fast flick still moves one page only", 0, 385, 5, 0.1, kPage},
        {"a flick forward on the last page stays", 2 * kPage, 300, 100, 0.2, 2 * kPage},
        {"a flick back on the first page stays", 0, 100, 300, 0.2, 0},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the start explicitly, so a case does not depend on where the one before it came to
        // rest.
        scroll->setContentOffset(CGPointMake(c.startX, 0));
        EXPECT_DOUBLE_EQ(swipe({c.fromX, 400}, {c.toX, 400}, c.seconds), c.endX);
        advance(1);
    }
}

TEST_F(ScrollTest, TheContentFollowsTheFingerAndRubberBandsPastTheEnds) {
    Ref<UITouch> touch = drag({300, 400}, {200, 400}, 0.2);
    EXPECT_TRUE(scroll->isDragging());
    // The whole 100 points count: the distance spent on recognising the pan is not taken off the
    // offset.
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 100);
    // Past the first page's left edge the content moves less than the finger does.
    touchMove(touch, {500, 400});
    // The finger is now 200 points right of where it went down, so without the band the offset
    // would be -200. The sign is flipped to make the stretch positive.
    const CGFloat small = -scroll->contentOffset().x;
    touchMove(touch, {700, 400});
    // Another 200 points of finger travel, which must stretch the band further but by less than
    // 200.
    const CGFloat large = -scroll->contentOffset().x;
    EXPECT_GT(small, 0);
    EXPECT_LT(small, 200);
    EXPECT_GT(large, small);
    EXPECT_LT(large - small, 200) << "the band stiffens as it stretches";
    EXPECT_LT(large, kPage);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0) << "no vertical content, no vertical move";
    touchUp(touch, {700, 400});
    EXPECT_FALSE(scroll->isDragging());
    frames(UIScrollView::kSettleDuration + kFrame);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 0);

    // Starts from offset 0, where the settle above has just ended, so dragging right pushes
    // straight against the edge.
    scroll->setBounces(false);
    touch = drag({100, 400}, {300, 400}, 0.3);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 0) << "without bounces the end is a wall";
    touchUp(touch, {300, 400});
}

TEST_F(ScrollTest, TheSettleIsAnimatedOnTheClockAndAFingerCatchesIt) {
    // Lifts at offset 200 with about 800 points a second, so the settle runs from 200 to 390.
    Ref<UITouch> touch = drag({300, 400}, {100, 400}, 0.25);
    touchUp(touch, {100, 400});
    // Fatal on failure, since the samples below mean nothing unless a settle is running.
    ASSERT_TRUE(scroll->isDecelerating());
    std::vector<CGFloat> samples;
    // Six frames have to end before the settle does; otherwise the last sample would equal kPage
    // and the strict bounds would fail.
    for (int i = 0; i < 6; ++i) {
        frame();
        samples.push_back(scroll->contentOffset().x);
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(samples[i], 200);
        EXPECT_LT(samples[i], kPage) << "mid-way the offset lies between the pages";
        if (i > 0) {
            EXPECT_GT(samples[i], samples[i - 1]);
        }
    }
    // Decelerating: later steps are shorter.
    EXPECT_LT(samples[5] - samples[4], samples[1] - samples[0]);

    // A finger going down stops the content where it is.
    Ref<UITouch> catcher = touchDown({200, 400});
    // Read after the finger is down, then compared a frame later: a settle still running would
    // have moved it.
    const CGFloat caught = scroll->contentOffset().x;
    EXPECT_FALSE(scroll->isDecelerating());
    frames(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, caught);
    touchUp(catcher, {200, 400});
}

TEST_F(ScrollTest, AVerticalDragOnAHorizontalPagerIsLeftToTheRecognisersAround) {
    Ref<UIPanGestureRecognizer> outer = UIPanGestureRecognizer::alloc();
    outer->init();
    // The outer pan sits on the window, an ancestor of the scroll view, so both pans see the same
    // touch.
    window->addGestureRecognizer(outer);
    Ref<UITouch> touch = drag({200, 200}, {200, 500}, 0.2);
    // Checked while the finger is still down, because recognisers go back to Possible once it
    // lifts.
    EXPECT_EQ(scroll->panGestureRecognizer()->state(), UIGestureRecognizerStateFailed);
    EXPECT_EQ(outer->state(), UIGestureRecognizerStateChanged);
    touchUp(touch, {200, 500});
    EXPECT_EQ(scroll->contentOffset(), CGPointZero);
}

TEST_F(ScrollTest, AnAnimatedOffsetMovesOverTheSettleAndASetOneStopsIt) {
    scroll->setContentOffset_animated(CGPointMake(2 * kPage, 0), true);
    EXPECT_EQ(scroll->contentOffset().x, 0) << "nothing moves before a frame";
    frames(UIScrollView::kSettleDuration / 2);
    const CGFloat mid = scroll->contentOffset().x;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 2 * kPage);
    // An offset set without animation has to end the running one; if it did not, the next frame
    // would write a value on the way to 780 over it.
    scroll->setContentOffset(CGPointMake(kPage, 0));
    frames(1);
    EXPECT_EQ(scroll->contentOffset().x, kPage);
    EXPECT_FALSE(CADisplayLink::hasActiveLinks());
}

TEST(ScrollGeometry, RestingOffsetsStayInsideTheContent) {
    // A half-point page width, with rests at 375.5 and 751, shows that page offsets are not
    // rounded to whole points. No window is needed, as the geometry methods are called directly.
    Ref<UIScrollView> scroll = UIScrollView::alloc()->initWithFrame(CGRectMake(0, 0, 375.5, 812));
    scroll->setContentSize(CGSizeMake(3 * 375.5, 812));
    scroll->setPagingEnabled(true);
    // The arguments are the offset at the drag's start, the offset it reached and the finger's
    // velocity. From 375.5 to 560 is 184.5 points, just under the half page of 187.75, so it
    // returns.
    EXPECT_EQ(scroll->restingOffset({375.5, 0}, {560, 0}, {0, 0}), CGPointMake(375.5, 0));
    EXPECT_EQ(scroll->restingOffset({751, 0}, {5000, 30}, {-2000, 0}), CGPointMake(751, 0));
    // Without paging, where coasting takes the content (the finger's velocity reversed), kept
    // inside it.
    scroll->setPagingEnabled(false);
    // The rate is the share of velocity kept per millisecond, so the distance coasted is the
    // velocity times this integral of the decay. With a rate of 0.998 it is about 0.4995 s, and
    // 200 points a second carry the content about 100 points.
    const double coastSeconds = 1 / (1000 * std::log(1 / UIScrollViewDecelerationRateNormal));
    EXPECT_EQ(scroll->restingOffset({0, 0}, {-80, 0}, {900, 0}), CGPointMake(0, 0));
    EXPECT_EQ(scroll->restingOffset({0, 0}, {170, 0}, {900, 0}), CGPointMake(0, 0));
    EXPECT_NEAR(scroll->restingOffset({0, 0}, {170, 0}, {-200, 0}).x, 170 + 200 * coastSeconds,
                1e-9);
    // Coasting would lead to about 1599, so the end of the content, 1126.5 - 375.5 = 751, holds
    // it.
    EXPECT_EQ(scroll->restingOffset({0, 0}, {600, 0}, {-2000, 0}), CGPointMake(751, 0));
    EXPECT_EQ(scroll->restingOffset({0, 0}, {600, 0}, {-2000, -2000}).y, 0)
        << "no vertical content, no vertical coasting";
    // Content smaller than the view cannot scroll at all.
    scroll->setContentSize(CGSizeMake(100, 100));
    // The second argument is the finger's translation: moving left and up would scroll forward if
    // there were anything to scroll to.
    EXPECT_EQ(scroll->draggedOffset(CGPointZero, CGPointMake(-200, -200)), CGPointZero);
    EXPECT_FALSE(scroll->canScrollHorizontally());
    scroll->setAlwaysBounceHorizontal(true);
    EXPECT_TRUE(scroll->canScrollHorizontally());
    // Always bouncing allows a stretch though there is nothing to scroll; a finger moving right
    // gives a negative offset.
    EXPECT_LT(scroll->draggedOffset(CGPointZero, CGPointMake(100, 0)).x, 0);
}

} // namespace
} // namespace interaction
