#include <UIKit/ScrollMomentum.h>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

constexpr CGFloat kNormalRate = 0.998;

double decayOf(CGFloat rate) {
    if (!std::isfinite(rate)) rate = kNormalRate;
    return -1000 * std::log(std::clamp<CGFloat>(rate, 0.5, 0.9999));
}

} // namespace

ScrollMomentum::ScrollMomentum(CGFloat offset, CGFloat velocity, CGFloat decelerationRate,
                               bool bounces)
    : _offset(std::isfinite(offset) ? offset : 0),
      _velocity(std::isfinite(velocity) ? velocity : 0), _decay(decayOf(decelerationRate)),
      _bounces(bounces) {}

CGFloat ScrollMomentum::projectedOffset(CGFloat offset, CGFloat velocity,
                                        CGFloat decelerationRate) {
    return offset + velocity / decayOf(decelerationRate);
}

CGFloat ScrollMomentum::velocityToReach(CGFloat offset, CGFloat target, CGFloat decelerationRate) {
    return (target - offset) * decayOf(decelerationRate);
}

void ScrollMomentum::restAt(CGFloat offset) {
    _offset = offset;
    _velocity = 0;
    _atRest = true;
}

CGFloat ScrollMomentum::advance(double seconds, CGFloat maximum) {
    maximum = std::max<CGFloat>(0, maximum);
    double left = std::max(0.0, seconds);
    // A step holds a few phase changes at most (into an end and back out); the bound only keeps
    // rounding from looping.
    for (int phase = 0; phase < 8 && !_atRest; ++phase) {
        const bool pastStart = _offset < 0 || (_offset == 0 && _velocity < 0);
        const bool pastEnd = _offset > maximum || (_offset == maximum && _velocity > 0);
        if (!_springing && (pastStart || pastEnd)) {
            // Flung inwards hard enough to coast back in, it coasts; else the spring takes it.
            const CGFloat end = _offset + _velocity / _decay;
            const bool comesIn = pastStart ? end > 0 : end < maximum;
            if (!comesIn) {
                if (!_bounces) {
                    restAt(pastStart ? 0 : maximum);
                    break;
                }
                _springing = true;
            }
        }
        left = _springing ? spring(left, _offset <= 0 ? 0 : maximum) : coast(left, maximum);
        if (!(left > 0)) break;
    }
    return _offset;
}

double ScrollMomentum::coast(double seconds, CGFloat maximum) {
    // x(t) = x0 + v0 / k (1 - e^-kt), v(t) = v0 e^-kt: x + v / k, the resting place, is fixed.
    const double k = _decay;
    const CGFloat end = _offset + _velocity / k;
    const CGFloat edge = _velocity > 0 ? maximum : 0;
    if ((_velocity > 0 && end > maximum) || (_velocity < 0 && end < 0)) {
        // Reaches the end; when within this step, the rest of it belongs to the spring.
        const double reachedAfter = -std::log1p(-(edge - _offset) * k / _velocity) / k;
        if (reachedAfter <= seconds) {
            _offset = edge;
            _velocity *= std::exp(-k * reachedAfter);
            return seconds - reachedAfter;
        }
    }
    const double fade = std::exp(-k * seconds);
    _velocity *= fade;
    _offset = end - _velocity / k;
    if (std::abs(_velocity) / k < kRestDistance) restAt(std::clamp<CGFloat>(end, 0, maximum));
    return 0;
}

double ScrollMomentum::spring(double seconds, CGFloat edge) {
    // Critically damped about the edge: d(t) = (d0 + c t) e^-wt with c = v0 + w d0.
    const double w = kSpringFrequency;
    const double d0 = _offset - edge;
    const double c = _velocity + w * d0;
    if (d0 != 0 && c != 0) {
        const double crossesAfter = -d0 / c;
        if (crossesAfter > 0 && crossesAfter <= seconds) {
            // Flung back over the edge: it coasts on inside.
            _springing = false;
            _offset = edge;
            _velocity = (_velocity - w * c * crossesAfter) * std::exp(-w * crossesAfter);
            return seconds - crossesAfter;
        }
    }
    const double fade = std::exp(-w * seconds);
    const double d = (d0 + c * seconds) * fade;
    _velocity = (_velocity - w * c * seconds) * fade;
    _offset = edge + d;
    // Coming back (or still) and nearly there.
    if (std::abs(d) < kRestDistance && d * _velocity <= 0) restAt(edge);
    return 0;
}

} // namespace uikit
