// NSCalendar: the Gregorian calendar in the device's time zone (the TZ environment variable, the
// system's zone otherwise): the parts of a date as a clock on the wall shows them, and dates
// counted in days.
//
// Dates the system cannot break into local time (beyond the range of time_t) give 0 for every
// component and nil for every date made from them. Any thread.
#pragma once

#include <Foundation/NSDate.h>
#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstdint>
#include <string>
#include <vector>

enum NSCalendarUnit : uint64_t {
    NSCalendarUnitYear = 1ull << 2,
    NSCalendarUnitMonth = 1ull << 3,
    NSCalendarUnitDay = 1ull << 4,
    NSCalendarUnitHour = 1ull << 5,
    NSCalendarUnitMinute = 1ull << 6,
    NSCalendarUnitSecond = 1ull << 7,
    // 1 for Sunday through 7 for Saturday.
    NSCalendarUnitWeekday = 1ull << 9,
};

class NSCalendar : public NSObject {
    OBJC_CLASS(NSCalendar, NSObject)

    // Never nil.
    static Ref<NSCalendar> currentCalendar();

    // One of the units above; 0 for any other unit.
    int64_t component_fromDate(NSCalendarUnit unit, const NSDate* date) const;
    // Local midnight at the start of the day of `date`.
    Ref<NSDate> startOfDayForDate(const NSDate* date) const;
    // `date` moved by `value` units: days, months and years keep the local time of day (a day
    // can be 23 or 25 hours long), and a month or year from a day the target month lacks ends on
    // its last day (31 January + 1 month is 29 February 2024); hours, minutes and seconds are
    // lengths of time. nil for any other unit, and for more than a million of them.
    Ref<NSDate> dateByAddingUnit_value_toDate_options(NSCalendarUnit unit, int64_t value,
                                                      const NSDate* date, uint64_t options) const;

    // "Sunday" through "Saturday".
    std::vector<std::string> weekdaySymbols() const;
};
