#include <Foundation/NSCalendar.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

OBJC_IMPLEMENT(NSCalendar)

namespace {

std::optional<std::tm> localParts(const NSDate* date, double* fraction = nullptr) {
    if (!date || !std::isfinite(date->timeIntervalSince1970())) return std::nullopt;
    const double whole = std::floor(date->timeIntervalSince1970());
    if (whole < double(INT64_MIN / 2) || whole > double(INT64_MAX / 2)) return std::nullopt;
    const time_t seconds = static_cast<time_t>(whole);
    std::tm parts{};
    if (!localtime_r(&seconds, &parts)) return std::nullopt;
    if (fraction) *fraction = date->timeIntervalSince1970() - whole;
    return parts;
}

// The moment of local time `parts` (out-of-range fields carry over), or nil.
Ref<NSDate> dateOfParts(std::tm parts, double fraction) {
    // The zone decides whether summer time is in force on that day.
    parts.tm_isdst = -1;
    const time_t seconds = std::mktime(&parts);
    // -1 is also the last second of 1969, after which mktime has set the fields to that moment.
    if (seconds == static_cast<time_t>(-1) && !(parts.tm_year == 69 && parts.tm_sec == 59))
        return nullptr;
    return NSDate::dateWithTimeIntervalSince1970(double(seconds) + fraction);
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

Ref<NSCalendar> NSCalendar::currentCalendar() {
    return NSCalendar::alloc()->init();
}

int64_t NSCalendar::component_fromDate(NSCalendarUnit unit, const NSDate* date) const {
    const std::optional<std::tm> parts = localParts(date);
    if (!parts) return 0;
    switch (unit) {
    case NSCalendarUnitYear:
        return parts->tm_year + 1900;
    case NSCalendarUnitMonth:
        return parts->tm_mon + 1;
    case NSCalendarUnitDay:
        return parts->tm_mday;
    case NSCalendarUnitHour:
        return parts->tm_hour;
    case NSCalendarUnitMinute:
        return parts->tm_min;
    case NSCalendarUnitSecond:
        return parts->tm_sec;
    case NSCalendarUnitWeekday:
        return parts->tm_wday + 1;
    }
    return 0;
}

Ref<NSDate> NSCalendar::startOfDayForDate(const NSDate* date) const {
    std::optional<std::tm> parts = localParts(date);
    if (!parts) return nullptr;
    parts->tm_hour = parts->tm_min = parts->tm_sec = 0;
    return dateOfParts(*parts, 0);
}

Ref<NSDate> NSCalendar::dateByAddingUnit_value_toDate_options(NSCalendarUnit unit, int64_t value,
                                                              const NSDate* date, uint64_t) const {
    if (!date) return nullptr;
    switch (unit) {
    case NSCalendarUnitHour:
        return date->dateByAddingTimeInterval(double(value) * 3600);
    case NSCalendarUnitMinute:
        return date->dateByAddingTimeInterval(double(value) * 60);
    case NSCalendarUnitSecond:
        return date->dateByAddingTimeInterval(double(value));
    case NSCalendarUnitYear:
    case NSCalendarUnitMonth:
    case NSCalendarUnitDay:
        break;
    default:
        return nullptr;
    }
    double fraction = 0;
    std::optional<std::tm> parts = localParts(date, &fraction);
    // Beyond a few million years the fields of struct tm overflow.
    if (!parts || value > 1'000'000 || value < -1'000'000) return nullptr;
    const int step = static_cast<int>(value);
    if (unit == NSCalendarUnitDay) {
        parts->tm_mday += step;
        return dateOfParts(*parts, fraction);
    }
    // A month or a year on from the 31st (or from 29 February) ends on the target month's last
    // day, as on the device, not in the month after it.
    const int months =
        parts->tm_year * 12 + parts->tm_mon + (unit == NSCalendarUnitYear ? 12 : 1) * step;
    parts->tm_year = months >= 0 ? months / 12 : (months - 11) / 12;
    parts->tm_mon = months - parts->tm_year * 12;
    parts->tm_mday =
        std::min(parts->tm_mday, daysInMonth(parts->tm_year + 1900, parts->tm_mon + 1));
    return dateOfParts(*parts, fraction);
}

std::vector<std::string> NSCalendar::weekdaySymbols() const {
    return {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
}
