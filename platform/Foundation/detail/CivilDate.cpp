#include <Foundation/detail/CivilDate.h>

namespace foundation::detail {

namespace {

// Both calendars count in cycles that start on March 1st, so a leap day ends its year:
// 400 years of 146097 days for the Gregorian one, 4 years of 1461 for the Julian one.
int64_t floorDiv(int64_t a, int64_t b) {
    return (a >= 0 ? a : a - (b - 1)) / b;
}

CivilDate fromMarchYearDay(int64_t yearOfMarch, unsigned dayOfYear) {
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = dayOfYear - (153 * mp + 2) / 5 + 1;
    date.month = mp < 10 ? mp + 3 : mp - 9;
    date.year = yearOfMarch + (date.month <= 2 ? 1 : 0);
    return date;
}

} // namespace

int64_t CivilDate::gregorianDays() const {
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = floorDiv(y, 400);
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t{doe} - 719468;
}

CivilDate CivilDate::fromGregorianDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = floorDiv(z, 146097);
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    return fromMarchYearDay(int64_t{yoe} + era * 400, doe - (365 * yoe + yoe / 4 - yoe / 100));
}

CivilDate CivilDate::fromJulianDays(int64_t days) {
    // Julian 0000-03-01 is day -719470 (two days before the Gregorian one).
    const int64_t z = days + 719470;
    const int64_t cycle = floorDiv(z, 1461);
    const auto doc = static_cast<unsigned>(z - cycle * 1461);
    const unsigned yoc = (doc - doc / 1460) / 365;
    return fromMarchYearDay(int64_t{yoc} + cycle * 4, doc - 365 * yoc);
}

} // namespace foundation::detail
