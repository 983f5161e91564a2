#include "ClockCatchUp.h"

#include <algorithm>

namespace lumsim {

double ClockCatchUp::take(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - _synced).count();
    // A clock that went back (it cannot, being steady; a caller's own time may) moves nothing.
    _synced = std::max(_synced, now);
    return std::clamp(seconds, 0.0, kMaxSeconds);
}

} // namespace lumsim
