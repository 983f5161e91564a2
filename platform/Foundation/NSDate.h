// NSDate: a moment, as seconds since 1970 (UTC). date() is now on the device's clock
// (Foundation/DeviceClock.h), so on a host's manual clock it moves only when the clock is
// stepped. Immutable; any thread.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <string>

class NSDate : public NSObject {
    OBJC_CLASS(NSDate, NSObject)

    static Ref<NSDate> date();
    static Ref<NSDate> dateWithTimeIntervalSince1970(double seconds);

    double timeIntervalSince1970() const { return _seconds; }
    // Negative for a moment in the past.
    double timeIntervalSinceNow() const;
    Ref<NSDate> dateByAddingTimeInterval(double seconds) const;
    bool isEqualToDate(const NSDate* other) const { return other && other->_seconds == _seconds; }

    // "2024-06-11 07:41:00 +0000".
    std::string description() const override;

private:
    double _seconds = 0;
};
