// CivilDate: days since 1970-01-01 to and from a year, month and day, in the proleptic Gregorian
// calendar (what the XML format's dates are written in) and in the Julian one (what the device
// prints before the Gregorian reform). Any year, including 0 and negative ones. Internal to
// Foundation; any thread.
#pragma once

#include <cstdint>

namespace foundation::detail {

struct CivilDate {
    int64_t year = 1970;
    unsigned month = 1; // 1...12
    unsigned day = 1;   // 1...31

    // Days since 1970-01-01 of this Gregorian date; a day past the month's end counts on.
    int64_t gregorianDays() const;
    static CivilDate fromGregorianDays(int64_t days);
    static CivilDate fromJulianDays(int64_t days);
    // The first day of the Gregorian calendar, 1582-10-15 (the day after Julian 1582-10-04).
    static constexpr int64_t kGregorianReformDays = -141427;
};

} // namespace foundation::detail
