#include <Foundation/DeviceClock.h>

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
    // The wall time at uptime 0.
    double wallAtZero = 0;
};

// Seconds since the clock was first read: small numbers keep the full precision of a double for
// the differences that callers take.
double realSeconds() {
    using namespace std::chrono;
    static const steady_clock::time_point epoch = steady_clock::now();
    return duration<double>(steady_clock::now() - epoch).count();
}

Clock& deviceClock() {
    static Clock* const c = [] {
        auto* clock = new Clock;
        using namespace std::chrono;
        clock->wallAtZero =
            duration<double>(system_clock::now().time_since_epoch()).count() - realSeconds();
        return clock;
    }();
    return *c;
}

// Caller holds c.mutex.
double uptime_locked(const Clock& c) {
    return c.manual ? c.manualNow : realSeconds() + c.offset;
}

} // namespace

double DeviceClock::uptime() {
    Clock& c = deviceClock();
    std::lock_guard lock(c.mutex);
    return uptime_locked(c);
}

void DeviceClock::setManual(bool manual) {
    Clock& c = deviceClock();
    std::lock_guard lock(c.mutex);
    if (manual == c.manual) return;
    if (manual) {
        c.manualNow = uptime_locked(c);
    } else {
        // Real time may already have passed the manual clock; it must not be set back then.
        const double needed = c.manualNow - realSeconds();
        if (needed > c.offset) c.offset = needed;
    }
    c.manual = manual;
}

bool DeviceClock::isManual() {
    Clock& c = deviceClock();
    std::lock_guard lock(c.mutex);
    return c.manual;
}

void DeviceClock::advance(double seconds) {
    if (!(seconds >= 0) || std::isinf(seconds)) return;
    Clock& c = deviceClock();
    std::lock_guard lock(c.mutex);
    if (c.manual) c.manualNow += seconds;
}

double DeviceClock::now() {
    Clock& c = deviceClock();
    std::lock_guard lock(c.mutex);
    return c.wallAtZero + uptime_locked(c);
}

void DeviceClock::setNow(double secondsSince1970) {
    if (!std::isfinite(secondsSince1970)) return;
    Clock& c = deviceClock();
    std::lock_guard lock(c.mutex);
    c.wallAtZero = secondsSince1970 - uptime_locked(c);
}
