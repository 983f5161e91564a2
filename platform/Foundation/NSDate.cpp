/*
 * Keeps a moment as a plain double and takes "now" from DeviceClock, so setting or stepping that
 * clock shifts timeIntervalSinceNow() of existing dates too.
 */
#include <Foundation/NSDate.h>

#include <Foundation/DeviceClock.h>

#include <cmath>
#include <ctime>

OBJC_IMPLEMENT(NSDate)

Ref<NSDate> NSDate::date() {
    return dateWithTimeIntervalSince1970(DeviceClock::now());
}

Ref<NSDate> NSDate::dateWithTimeIntervalSince1970(double seconds) {
    Ref<NSDate> date = NSDate::alloc()->init();
    date->_seconds = seconds;
    return date;
}

double NSDate::timeIntervalSinceNow() const {
    return _seconds - DeviceClock::now();
}

Ref<NSDate> NSDate::dateByAddingTimeInterval(double seconds) const {
    return dateWithTimeIntervalSince1970(_seconds + seconds);
}

std::string NSDate::description() const {
    // Rounds down, not towards zero: -0.5 becomes -1, shown as 1969-12-31 23:59:59.
    const time_t whole = static_cast<time_t>(std::floor(_seconds));
    std::tm utc{};
    if (!gmtime_r(&whole, &utc)) return "(invalid date)";
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}
