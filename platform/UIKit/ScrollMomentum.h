// ScrollMomentum: how a scroll view's content moves on its own along one axis once the finger
// has let go of it, as the device moves it.
//
// Inside the content (offsets from 0 to the maximum) the content coasts: its speed falls by the
// deceleration rate every millisecond (UIScrollViewDecelerationRateNormal keeps 99.8 % of it), so
// content let go at v points per second travels v / (1000 ln(1 / rate)) points in all, about
// half a second's worth at the normal rate. Past an end, reached while coasting or where the
// finger left it, a critically damped spring (kSpringFrequency) pulls it back to that end: content
// that coasts into an end at v overshoots by v / (e kSpringFrequency) and returns. Content let go
// past an end and flung inwards hard enough to coast back over it does so, and coasts on inside.
// Without bouncing an end stops it dead. It is at rest once it would move less than kRestDistance
// further (coasting: it is put where it would have stopped; on the spring: at the end).
//
// Each phase is integrated exactly and the change from one to the next is found exactly inside a
// step, so the path does not depend on the frame rate. Offsets and velocities are the content
// offset's (points, points per second). Value type; any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>

namespace uikit {

class ScrollMomentum {
public:
    static constexpr double kRestDistance = 0.5;
    // The spring's angular frequency, per second: back from 100 points past an end in 0.6 s.
    static constexpr double kSpringFrequency = 12;

    // Rates are clamped to [0.5, 0.9999] (not finite: the normal rate), so that content always
    // comes to rest.
    ScrollMomentum(CGFloat offset, CGFloat velocity, CGFloat decelerationRate, bool bounces);

    // Moves on by `seconds` (not positive: only checks whether the content is at rest) with the
    // content's ends at 0 and `maximum` (0 when negative); returns the new offset.
    CGFloat advance(double seconds, CGFloat maximum);

    CGFloat offset() const { return _offset; }
    CGFloat velocity() const { return _velocity; }
    bool isAtRest() const { return _atRest; }

    // Where coasting alone takes content at `offset` moving at `velocity`.
    static CGFloat projectedOffset(CGFloat offset, CGFloat velocity, CGFloat decelerationRate);
    // The velocity at which content at `offset` coasts to rest exactly at `target`.
    static CGFloat velocityToReach(CGFloat offset, CGFloat target, CGFloat decelerationRate);

private:
    // Each phase takes up to `seconds` and returns the time it left over (a phase change).
    double coast(double seconds, CGFloat maximum);
    double spring(double seconds, CGFloat edge);
    void restAt(CGFloat offset);

    CGFloat _offset;
    CGFloat _velocity;
    // The coasting decay per second: -1000 ln(rate).
    double _decay;
    bool _bounces;
    // On the spring back to an end, until it rests there or is flung back in over it.
    bool _springing = false;
    bool _atRest = false;
};

} // namespace uikit
