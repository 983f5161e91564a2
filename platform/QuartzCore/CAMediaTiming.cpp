/*
 * Passes each media-time call straight to DeviceClock and keeps no state, so both interfaces read
 * and step one clock.
 */
#include <QuartzCore/CAMediaTiming.h>

#include <Foundation/DeviceClock.h>

// The render server's clock is the device's.

double CACurrentMediaTime() {
    return DeviceClock::uptime();
}

void CAMediaTimeSetManual(bool manual) {
    DeviceClock::setManual(manual);
}

bool CAMediaTimeIsManual() {
    return DeviceClock::isManual();
}

void CAMediaTimeAdvance(double seconds) {
    DeviceClock::advance(seconds);
}
