// The device's clock, dates and the calendar, checked against a printed calendar: the moments
// below were read off `date` for the central European zone, written out as a POSIX rule so that
// no zone database is needed.
#include <Foundation/DeviceClock.h>
#include <Foundation/NSCalendar.h>
#include <Foundation/NSDate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The process's zone set for the scope, as the device's settings would set it.
class ZoneScope {
public:
    // The old value is copied into a string because the pointer from getenv may stop being valid
    // once setenv replaces the variable. The argument 1 makes setenv overwrite a TZ that is
    // already set, and tzset makes the C library take up the new rule.
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) _old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        // An empty optional means TZ was not set at all, which differs from set but empty, so it
        // is removed rather than set to an empty string.
        if (_old)
            setenv("TZ", _old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // A copy would put the old zone back a second time, possibly in the middle of a later scope.
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> _old;
};

// POSIX counts offsets west of Greenwich as positive, so -1 is UTC+1. Summer time runs from the
// last Sunday of March, at the default 02:00, to the last Sunday of October at 03:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(DeviceClockTest, TheDateMovesWithTheManualClockAndOnlyWithIt) {
    DeviceClock::ManualScope manual;
    DeviceClock::setNow(1709208000);
    const double uptime = DeviceClock::uptime();
    EXPECT_EQ(NSDate::date()->timeIntervalSince1970(), 1709208000);
    EXPECT_EQ(NSDate::date()->timeIntervalSince1970(), 1709208000) << "no step, no time";
    // A half second has an exact binary form, so the sums here can be compared with EXPECT_EQ
    // instead of a tolerance.
    DeviceClock::advance(90.5);
    EXPECT_EQ(NSDate::date()->timeIntervalSince1970(), 1709208090.5);
    EXPECT_EQ(DeviceClock::uptime(), uptime + 90.5);
    // Setting the date leaves the uptime, which animations run on, where it was.
    DeviceClock::setNow(1704065400);
    EXPECT_EQ(DeviceClock::uptime(), uptime + 90.5);
    EXPECT_EQ(NSDate::date()->timeIntervalSince1970(), 1704065400);
    // A negative, NaN or infinite step must be ignored: time may not run backwards, and one NaN
    // would spoil each later sum. The checks after both loops expect date and uptime unchanged.
    for (double bad : {-1.0, std::nan(""), HUGE_VAL})
        DeviceClock::advance(bad);
    for (double bad : {std::nan(""), HUGE_VAL})
        DeviceClock::setNow(bad);
    EXPECT_EQ(NSDate::date()->timeIntervalSince1970(), 1704065400);
    EXPECT_EQ(DeviceClock::uptime(), uptime + 90.5);
}

TEST(NSDateTest, ADateIsSecondsSince1970InUTC) {
    DeviceClock::ManualScope manual;
    DeviceClock::setNow(1709208000);
    Ref<NSDate> date = NSDate::dateWithTimeIntervalSince1970(1709208000 - 90.25);
    EXPECT_EQ(date->timeIntervalSinceNow(), -90.25);
    // The moment is 11:58:29.75, and the text drops the fraction rather than rounding up to :30.
    EXPECT_EQ(date->description(), "2024-02-29 11:58:29 +0000");
    EXPECT_TRUE(date->dateByAddingTimeInterval(90.25)->isEqualToDate(NSDate::date().get()));
    EXPECT_FALSE(date->isEqualToDate(nullptr));
}

TEST(NSCalendarTest, ComponentsAreTheWallClocksOfTheZone) {
    ZoneScope zone(kCentralEurope);
    struct Row {
        const char* name;
        double seconds;
        // Weekdays count from 1 for Sunday, so Thursday is 5.
        int64_t year, month, day, hour, minute, weekday;
    } rows[] = {
        {"leap day, winter time", 1709208000, 2024, 2, 29, 13, 0, 5},
        {"new year in the zone, still the old year in UTC", 1704065400, 2024, 1, 1, 0, 30, 2},
        {"summer time: past midnight an hour earlier", 1719873000, 2024, 7, 2, 0, 30, 3},
    };
    Ref<NSCalendar> calendar = NSCalendar::currentCalendar();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<NSDate> date = NSDate::dateWithTimeIntervalSince1970(row.seconds);
        EXPECT_EQ(calendar->component_fromDate(NSCalendarUnitYear, date.get()), row.year);
        EXPECT_EQ(calendar->component_fromDate(NSCalendarUnitMonth, date.get()), row.month);
        EXPECT_EQ(calendar->component_fromDate(NSCalendarUnitDay, date.get()), row.day);
        EXPECT_EQ(calendar->component_fromDate(NSCalendarUnitHour, date.get()), row.hour);
        EXPECT_EQ(calendar->component_fromDate(NSCalendarUnitMinute, date.get()), row.minute);
        EXPECT_EQ(calendar->component_fromDate(NSCalendarUnitWeekday, date.get()), row.weekday);
    }
    // The symbols are indexed from 0, so weekday 5 is found at index 4.
    EXPECT_EQ(calendar->weekdaySymbols().at(4), "Thursday");
    EXPECT_EQ(calendar->component_fromDate(NSCalendarUnitDay, nullptr), 0);
    // 1e300 seconds is far beyond a 64-bit count, and the answer is 0, as for a null date.
    EXPECT_EQ(calendar->component_fromDate(NSCalendarUnitDay,
                                           NSDate::dateWithTimeIntervalSince1970(1e300).get()),
              0);
}

TEST(NSCalendarTest, DaysStartAtLocalMidnightAndAddUpInLocalTime) {
    ZoneScope zone(kCentralEurope);
    Ref<NSCalendar> calendar = NSCalendar::currentCalendar();
    auto at = [](double seconds) { return NSDate::dateWithTimeIntervalSince1970(seconds); };
    // A null date becomes nullopt, so a row can expect a refusal without the test dereferencing
    // null.
    auto seconds = [](const Ref<NSDate>& date) {
        return date ? std::optional<double>(date->timeIntervalSince1970()) : std::nullopt;
    };
    // Noon UTC is 13:00 in the zone, so local midnight lies 13 * 3600 = 46800 seconds earlier.
    EXPECT_EQ(seconds(calendar->startOfDayForDate(at(1709208000).get())), 1709161200);
    // Day, month and year steps keep the wall clock: 30 March 12:00 plus a day is 31 March 12:00,
    // only 82800 seconds later. A day missing from the target month becomes its last day, and
    // going back does not undo that: 28 February 2025 less 12 months is 28 February 2024, not the
    // 29th.
    struct Row {
        const char* name;
        double from;
        NSCalendarUnit unit;
        int64_t value;
        std::optional<double> to;
    } rows[] = {
        {"a day into summer time is 23 hours", 1711796400, NSCalendarUnitDay, 1, 1711879200},
        {"and back", 1711879200, NSCalendarUnitDay, -1, 1711796400},
        {"an hour is a length of time", 1711796400, NSCalendarUnitHour, 24, 1711796400 + 86400},
        {"31 January + 1 month is the leap day", 1706685300, NSCalendarUnitMonth, 1, 1709190900},
        {"the leap day + 1 year is 28 February", 1709190900, NSCalendarUnitYear, 1, 1740726900},
        {"12 months back is a year back", 1740726900, NSCalendarUnitMonth, -12, 1709104500},
        {"weeks are not one of its units", 1711796400, NSCalendarUnitWeekday, 1, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The temporary from at() lives until the whole expression ends, so the raw pointer stays
        // valid during the call.
        EXPECT_EQ(seconds(calendar->dateByAddingUnit_value_toDate_options(row.unit, row.value,
                                                                          at(row.from).get(), 0)),
                  row.to);
    }
}

} // namespace
