#include <QuartzCore/CAMediaTiming.h>

#include <chrono>
#include <cmath>
#include <mutex>

namespace {

struct Clock {
    std::mutex mutex;
    bool manual = false;
    double manualNow = 0;
    // Added to real time, so that time after a manual stretch continues from where it stopped.
    double offset = 0;
};

Clock& mediaClock() {
    static Clock c;
    return c;
}

// Seconds since the clock was first read: small numbers keep the full precision of a double for
// the differences that callers take.
double realSeconds() {
    using namespace std::chrono;
    static const steady_clock::time_point epoch = steady_clock::now();
    return duration<double>(steady_clock::now() - epoch).count();
}

double nowLocked(const Clock& c) {
    return c.manual ? c.manualNow : realSeconds() + c.offset;
}

} // namespace

double CACurrentMediaTime() {
    Clock& c = mediaClock();
    std::lock_guard lock(c.mutex);
    return nowLocked(c);
}

void CAMediaTimeSetManual(bool manual) {
    Clock& c = mediaClock();
    std::lock_guard lock(c.mutex);
    if (manual == c.manual) return;
    if (manual) {
        c.manualNow = nowLocked(c);
    } else {
        // Real time may already have passed the manual clock; it must not be set back then.
        const double needed = c.manualNow - realSeconds();
        if (needed > c.offset) c.offset = needed;
    }
    c.manual = manual;
}

bool CAMediaTimeIsManual() {
    Clock& c = mediaClock();
    std::lock_guard lock(c.mutex);
    return c.manual;
}

void CAMediaTimeAdvance(double seconds) {
    if (!(seconds >= 0) || std::isinf(seconds)) return;
    Clock& c = mediaClock();
    std::lock_guard lock(c.mutex);
    if (c.manual) c.manualNow += seconds;
}
