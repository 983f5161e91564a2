// Momentum: content that coasts after a flick, bounces at the ends and is caught by a finger; the
// scroll view's delegate calls; and the coasting physics on its own.
#include "interaction_fixtures.h"

#include <QuartzCore/CADisplayLink.h>
#include <UIKit/ScrollMomentum.h>
#include <UIKit/UIScrollView.h>
#include <objc/message.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// Records the delegate calls, one "didScroll" for each run of them; may move the target.
class ScrollRecorder : public NSObject {
    OBJC_CLASS(ScrollRecorder, NSObject)

public:
    std::vector<std::string> calls;
    CGPoint velocity{NAN, NAN};
    CGPoint target{NAN, NAN};
    std::optional<CGPoint> moveTargetTo;

    void scrollViewDidScroll(UIScrollView*) {
        if (calls.empty() || calls.back() != "didScroll") calls.push_back("didScroll");
    }
    void scrollViewWillBeginDragging(UIScrollView*) { calls.push_back("willBeginDragging"); }
    void scrollViewWillEndDragging_withVelocity_targetContentOffset(UIScrollView*, CGPoint v,
                                                                    CGPoint* t) {
        calls.push_back("willEndDragging");
        velocity = v;
        target = *t;
        if (moveTargetTo) *t = *moveTargetTo;
    }
    void scrollViewDidEndDragging_willDecelerate(UIScrollView*, bool decelerate) {
        calls.push_back(decelerate ? "didEndDragging:YES" : "didEndDragging:NO");
    }
    void scrollViewWillBeginDecelerating(UIScrollView*) {
        calls.push_back("willBeginDecelerating");
    }
    void scrollViewDidEndDecelerating(UIScrollView*) { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(UIScrollView*) {
        calls.push_back("didEndScrollingAnimation");
    }
};

} // namespace

OBJC_IMPLEMENT_WITH_METHODS(ScrollRecorder)
void ScrollRecorder::objcMethods(Class cls) {
    objc::addMethod<&ScrollRecorder::scrollViewDidScroll>(cls, "scrollViewDidScroll:");
    objc::addMethod<&ScrollRecorder::scrollViewWillBeginDragging>(cls,
                                                                  "scrollViewWillBeginDragging:");
    objc::addMethod<&ScrollRecorder::scrollViewWillEndDragging_withVelocity_targetContentOffset>(
        cls, "scrollViewWillEndDragging:withVelocity:targetContentOffset:");
    objc::addMethod<&ScrollRecorder::scrollViewDidEndDragging_willDecelerate>(
        cls, "scrollViewDidEndDragging:willDecelerate:");
    objc::addMethod<&ScrollRecorder::scrollViewWillBeginDecelerating>(
        cls, "scrollViewWillBeginDecelerating:");
    objc::addMethod<&ScrollRecorder::scrollViewDidEndDecelerating>(cls,
                                                                   "scrollViewDidEndDecelerating:");
    objc::addMethod<&ScrollRecorder::scrollViewDidEndScrollingAnimation>(
        cls, "scrollViewDidEndScrollingAnimation:");
}

namespace interaction {
namespace {

using uikit::ScrollMomentum;

constexpr CGFloat kContentHeight = 5000;
constexpr CGFloat kMaxY = kContentHeight - 844;
constexpr double kE = std::numbers::e;

// The coasting decay per second at `rate`: content let go at v travels v / decay.
double decayOf(double rate) {
    return -1000 * std::log(rate);
}

// A vertical list the height of the window over 5000 points of content.
class MomentumTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        scroll = UIScrollView::alloc()->initWithFrame(window->bounds());
        scroll->setContentSize(CGSizeMake(390, kContentHeight));
        window->addSubview(scroll);
        scroll->addSubview(UIView::alloc()->initWithFrame(CGRectMake(0, 0, 390, kContentHeight)));
    }

    // The offsets of every frame until the content comes to rest (at most `limit` seconds).
    std::vector<CGFloat> framesUntilRest(double limit = 10) {
        std::vector<CGFloat> offsets;
        for (double t = 0; scroll->isDecelerating() && t < limit; t += kFrame) {
            advance(kFrame);
            offsets.push_back(scroll->contentOffset().y);
        }
        EXPECT_FALSE(scroll->isDecelerating());
        return offsets;
    }
    // An upward flick of the finger by `distance` points over `seconds`, lifted where it ends.
    void flickUp(CGFloat distance, double seconds, CGFloat fromY = 700) {
        Ref<UITouch> touch = drag({200, fromY}, {200, fromY - distance}, seconds);
        touchUp(touch, {200, fromY - distance});
    }

    Ref<UIScrollView> scroll;
};

TEST_F(MomentumTest, AFlickCoastsFurtherThanTheFingerAndSlowsToRestInsideTheContent) {
    struct Case {
        const char* name;
        UIScrollViewDecelerationRate rate;
    };
    const Case cases[] = {
        {"normal", UIScrollViewDecelerationRateNormal},
        {"fast", UIScrollViewDecelerationRateFast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentOffset(CGPointZero);
        scroll->setDecelerationRate(c.rate);
        // 200 points in 0.2 s: let go at 1000 points per second.
        flickUp(200, 0.2);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 200);
        ASSERT_TRUE(scroll->isDecelerating());
        const double lifted = CACurrentMediaTime();
        const std::vector<CGFloat> offsets = framesUntilRest();
        ASSERT_GT(offsets.size(), 10u);

        // It carries on at the finger's speed, then loses `rate` of its speed every millisecond.
        EXPECT_NEAR(offsets[0] - 200,
                    1000 * (1 - std::exp(-decayOf(c.rate) * kFrame)) / decayOf(c.rate), 1e-6);
        EXPECT_GT(offsets[0] - 200, 0.8 * 1000 * kFrame);
        const double perFrame = std::pow(c.rate, 1000 * kFrame);
        for (size_t i = 2; i < 8; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR((offsets[i] - offsets[i - 1]) / (offsets[i - 1] - offsets[i - 2]), perFrame,
                        1e-6);
        }
        for (size_t i = 1; i < offsets.size(); ++i) {
            ASSERT_GE(offsets[i], offsets[i - 1]);
        }
        // It comes to rest where 1000 points per second coast to, inside the content.
        EXPECT_NEAR(scroll->contentOffset().y, 200 + 1000 / decayOf(c.rate), 1e-6);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 0);
        // Once it would move less than half a point further.
        const double restsAfter =
            std::log(1000 / (decayOf(c.rate) * ScrollMomentum::kRestDistance)) / decayOf(c.rate);
        EXPECT_NEAR(CACurrentMediaTime() - lifted, restsAfter, 1.5 * kFrame);
    }
}

TEST_F(MomentumTest, AFlickIntoTheEndOvershootsAndSpringsBackUnlessBouncesIsOff) {
    for (bool bounces : {true, false}) {
        SCOPED_TRACE(bounces ? "bounces" : "no bounces");
        scroll->setBounces(bounces);
        scroll->setContentOffset(CGPointMake(0, kMaxY - 256));
        flickUp(200, 0.2);
        // Let go 56 points before the end at 1000 points per second: coasting keeps x + v / decay,
        // so it reaches the end at 1000 - 56 decay.
        const double atEnd = 1000 - 56 * decayOf(UIScrollViewDecelerationRateNormal);
        const std::vector<CGFloat> offsets = framesUntilRest();
        CGFloat furthest = 0;
        bool reachedEnd = false;
        for (CGFloat y : offsets) {
            furthest = std::max(furthest, y);
            if (y >= kMaxY) reachedEnd = true;
            // Once at the end it stays past it until it rests on it.
            if (reachedEnd) {
                ASSERT_GE(y, kMaxY - 1e-9);
            }
        }
        if (bounces) {
            // A critically damped spring: the overshoot is v / (e w) at most.
            const double peak = atEnd / (kE * ScrollMomentum::kSpringFrequency);
            EXPECT_GT(furthest, kMaxY + 0.8 * peak);
            EXPECT_LE(furthest, kMaxY + peak + 1e-9);
        } else {
            EXPECT_EQ(furthest, kMaxY);
        }
        EXPECT_EQ(scroll->contentOffset().y, kMaxY);
    }
}

TEST_F(MomentumTest, ContentLetGoPastAnEndSpringsBackOrComesInWhenFlungInwards) {
    // Pulled 200 points down past the top and held still before the lift: no velocity.
    Ref<UITouch> touch = drag({200, 300}, {200, 500}, 0.4);
    advance(0.2);
    const CGFloat stretched = scroll->contentOffset().y;
    EXPECT_LT(stretched, -50);
    EXPECT_GT(stretched, -200) << "the band gives less than the finger";
    touchUp(touch, {200, 500});
    ASSERT_TRUE(scroll->isDecelerating());
    const double lifted = CACurrentMediaTime();
    const std::vector<CGFloat> back = framesUntilRest();
    for (size_t i = 1; i < back.size(); ++i) {
        ASSERT_GE(back[i], back[i - 1]);
        ASSERT_LE(back[i], 0) << "it does not swing past the top";
    }
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_LT(CACurrentMediaTime() - lifted, 1);

    // Pulled down past the top, then flicked up: it comes back in and coasts on.
    touch = drag({200, 300}, {200, 450}, 0.3);
    CAMediaTimeAdvance(kFrame);
    for (int i = 1; i <= 4; ++i) {
        CAMediaTimeAdvance(kFrame);
        touchMove(touch, {200, 450 - 25.0 * i});
    }
    ASSERT_LT(scroll->contentOffset().y, 0);
    touchUp(touch, {200, 350});
    framesUntilRest();
    EXPECT_GT(scroll->contentOffset().y, 300);
    EXPECT_LT(scroll->contentOffset().y, kMaxY);
}

TEST_F(MomentumTest, AFingerStopsTheContentAndPicksUpABounceWhereItIs) {
    flickUp(200, 0.2);
    for (int i = 0; i < 10; ++i)
        advance(kFrame);
    Ref<UITouch> catcher = touchDown({200, 400});
    const CGFloat caught = scroll->contentOffset().y;
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_TRUE(scroll->touchCaughtMotion());
    frames(1);
    EXPECT_EQ(scroll->contentOffset().y, caught);
    touchUp(catcher, {200, 400});
    frames(1);
    EXPECT_EQ(scroll->contentOffset().y, caught) << "lifted inside the content: it stays";
    catcher = touchDown({200, 400});
    EXPECT_FALSE(scroll->touchCaughtMotion()) << "this finger found the content at rest";
    touchUp(catcher, {200, 400});

    // Caught mid-bounce past the end and let go without a drag: back to the end.
    auto flickPastTheEnd = [&] {
        scroll->setContentOffset(CGPointMake(0, kMaxY - 500));
        flickUp(400, 0.2);
        while (scroll->isDecelerating() && scroll->contentOffset().y < kMaxY + 20)
            advance(kFrame);
    };
    flickPastTheEnd();
    catcher = touchDown({200, 400});
    const CGFloat past = scroll->contentOffset().y;
    ASSERT_GT(past, kMaxY + 20);
    frames(0.5);
    EXPECT_EQ(scroll->contentOffset().y, past);
    touchUp(catcher, {200, 400});
    framesUntilRest();
    EXPECT_EQ(scroll->contentOffset().y, kMaxY);

    // Caught mid-bounce and dragged: the band stretches on from where the content is, no jump
    // back to the end.
    flickPastTheEnd();
    catcher = touchDown({200, 400});
    const CGFloat held = scroll->contentOffset().y;
    ASSERT_GT(held, kMaxY + 20);
    CAMediaTimeAdvance(kFrame);
    touchMove(catcher, {200, 388});
    ASSERT_TRUE(scroll->isDragging());
    EXPECT_GT(scroll->contentOffset().y, held);
    EXPECT_LT(scroll->contentOffset().y, held + 12);
    CAMediaTimeAdvance(0.3);
    touchUp(catcher, {200, 388});
    framesUntilRest();
    EXPECT_EQ(scroll->contentOffset().y, kMaxY);
}

TEST_F(MomentumTest, TheDelegateHearsOfTheDragTheCoastAndWhereItWillRest) {
    Ref<ScrollRecorder> recorder = ScrollRecorder::alloc()->init();
    scroll->setDelegate(recorder.get());
    const double coast = 1000 / decayOf(UIScrollViewDecelerationRateNormal);

    flickUp(200, 0.2);
    EXPECT_NEAR(recorder->velocity.y, 1.0, 1e-9) << "points per millisecond, the content's";
    EXPECT_EQ(recorder->velocity.x, 0);
    // The clock only runs forward, so later tests read larger timestamps: a millionth of a
    // point leaves room for their rounding.
    EXPECT_NEAR(recorder->target.y, 200 + coast, 1e-6);
    framesUntilRest();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"willBeginDragging", "didScroll", "willEndDragging",
                                        "didEndDragging:YES", "willBeginDecelerating", "didScroll",
                                        "didEndDecelerating"}));

    struct Case {
        const char* name;
        CGPoint moveTo;
        CGFloat restsAt;
    };
    const Case cases[] = {
        {"moved on", {0, 1000}, 1000},
        {"moved back", {0, 250}, 250},
        {"moved past the end: kept inside", {0, 1e9}, kMaxY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentOffset(CGPointZero);
        recorder->moveTargetTo = c.moveTo;
        flickUp(200, 0.2);
        framesUntilRest();
        EXPECT_NEAR(scroll->contentOffset().y, c.restsAt, 1e-6);
    }
    recorder->moveTargetTo.reset();

    // Held still before the lift: nothing to coast.
    scroll->setContentOffset(CGPointZero);
    recorder->calls.clear();
    Ref<UITouch> touch = drag({200, 700}, {200, 500}, 0.2);
    advance(0.2);
    touchUp(touch, {200, 500});
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(recorder->target.y, 200);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willBeginDragging", "didScroll",
                                                         "willEndDragging", "didEndDragging:NO"}));

    // A finger that stops the coast: no end of deceleration.
    recorder->calls.clear();
    flickUp(200, 0.2);
    advance(kFrame);
    Ref<UITouch> catcher = touchDown({200, 400});
    touchUp(catcher, {200, 400});
    frames(1);
    EXPECT_EQ(recorder->calls.back(), "didScroll");

    recorder->calls.clear();
    scroll->setContentOffset_animated(CGPointMake(0, 50), true);
    framesUntilRest();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"didScroll", "didEndScrollingAnimation"}));
}

// ---- The physics on its own

TEST(ScrollMomentumPhysics, APathDoesNotDependOnTheFrameRate) {
    struct Case {
        const char* name;
        CGFloat offset, velocity, maximum;
    };
    const Case cases[] = {
        {"coasting inside", 100, 1500, 5000},
        {"coasting back", 3000, -2500, 5000},
        {"into the end", 4000, 3000, 4156},
        {"let go past the start", -80, 0, 4156},
        {"flung in from past the start", -80, 2000, 4156},
        {"content that fits", 0, -900, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CGFloat> ends;
        std::vector<double> restTimes;
        for (double step : {1.0 / 30, 1.0 / 60, 1.0 / 120, 1.0 / 240}) {
            ScrollMomentum m(c.offset, c.velocity, UIScrollViewDecelerationRateNormal, true);
            double t = 0;
            CGFloat atHalfSecond = NAN;
            while (!m.isAtRest() && t < 20) {
                m.advance(step, c.maximum);
                t += step;
                if (std::abs(t - 0.5) < step / 2) atHalfSecond = m.offset();
            }
            ASSERT_TRUE(m.isAtRest());
            EXPECT_GE(m.offset(), 0);
            EXPECT_LE(m.offset(), c.maximum);
            ends.push_back(m.offset());
            restTimes.push_back(t);
            // The same moment sampled at every rate.
            ScrollMomentum once(c.offset, c.velocity, UIScrollViewDecelerationRateNormal, true);
            once.advance(0.5, c.maximum);
            EXPECT_NEAR(atHalfSecond, once.offset(), 1e-6);
        }
        for (size_t i = 1; i < ends.size(); ++i) {
            EXPECT_NEAR(ends[i], ends[0], 1e-6);
            EXPECT_NEAR(restTimes[i], restTimes[0], 1.0 / 30 + 1e-9);
        }
    }
}

TEST(ScrollMomentumPhysics, CoastingKeepsItsProjectionAndCanBeAimed) {
    const CGFloat rate = UIScrollViewDecelerationRateNormal;
    // About half a second's worth of the starting speed.
    EXPECT_NEAR(ScrollMomentum::projectedOffset(100, 1000, rate), 100 + 499.5, 0.1);
    for (CGFloat target : {0.0, 350.0, 1234.5}) {
        SCOPED_TRACE(target);
        ScrollMomentum m(400, ScrollMomentum::velocityToReach(400, target, rate), rate, true);
        for (int i = 0; i < 600 && !m.isAtRest(); ++i)
            m.advance(1.0 / 60, 5000);
        ASSERT_TRUE(m.isAtRest());
        EXPECT_NEAR(m.offset(), target, 1e-9);
    }
    // A rate that would never stop is clamped, and a nonsense one is the normal rate.
    ScrollMomentum forever(0, 1000, 1, true);
    forever.advance(1000, 1e9);
    EXPECT_TRUE(forever.isAtRest());
    ScrollMomentum nonsense(0, 1000, NAN, true);
    nonsense.advance(60, 1e9);
    EXPECT_NEAR(nonsense.offset(), ScrollMomentum::projectedOffset(0, 1000, rate), 1e-9);
}

} // namespace
} // namespace interaction
