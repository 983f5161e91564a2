// What the icons show: the system's applications their glyphs, Calendar the day of the device's
// clock, turning at midnight; and the first page with the dock as a golden image, checked by eye
// once (platform/SpringBoard/tests/golden; RENDER_UPDATE_GOLDEN=1 writes it anew).
#include <testing/GoldenImage.h>
#include <testing/TemporaryDeviceRoot.h>

#include <Foundation/DeviceClock.h>
#include <HostKit/HostRunLoop.h>
#include <QuartzCore/CAMediaTiming.h>
#include <SpringBoard/SBApplicationCatalog.h>
#include <SpringBoard/SBIconView.h>
#include <SpringBoard/SBRootFolderView.h>
#include <SpringBoard/SpringBoardHost.h>
#include <UIKit/UIImage.h>
#include <render/Renderer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each catalogue entry is boiled down to a string of its background and its glyphs, and the set of
// strings seen so far shows up a second icon with the same look. Size and offset are not in the
// string, so two icons that differ only in where a glyph lies count as the same.
TEST(SpringBoardIconFace, EverySystemApplicationHasAFaceOfItsOwn) {
    std::set<std::string> faces;
    for (const std::string& identifier : SBApplicationCatalog::systemApplications()) {
        SCOPED_TRACE(identifier);
        const SBApplicationCatalog::Entry entry = SBApplicationCatalog::entryFor(identifier);
        // ASSERT leaves the whole test, so the identifiers after a failing one are not looked at;
        // the EXPECT checks below let the loop go on.
        ASSERT_NE(entry.face, SBApplicationCatalog::Face::Letter);
        EXPECT_TRUE(entry.letter.empty());
        // Its look, for telling two icons apart: the background, then each glyph and its colour.
        std::string look = std::to_string(entry.color.red) + std::to_string(entry.color.green) +
                           std::to_string(entry.color.blue);
        // The date face draws the day as text, so it must carry no glyphs, and Calendar is the one
        // application allowed to have it. Every other face needs at least one glyph.
        if (entry.face == SBApplicationCatalog::Face::Date) {
            EXPECT_EQ(identifier, "com.apple.mobilecal");
            EXPECT_TRUE(entry.glyphs.empty());
            look += "date";
        } else {
            ASSERT_FALSE(entry.glyphs.empty());
        }
        for (const SBApplicationCatalog::Glyph& glyph : entry.glyphs) {
            EXPECT_TRUE(UIImage::systemImageNamed(std::string(glyph.symbol)))
                << glyph.symbol << " is no system symbol";
            // Inside the 60-point square.
            EXPECT_GT(glyph.size, 0);
            // A glyph is centred at the middle plus its offset, so its far edge lies at 30 +
            // |offset| + size / 2 and must not pass 60. Doubled, that is size + 2 * |offset| <=
            // 60: a 40-point glyph may move 10 points, not 11.
            EXPECT_LE(glyph.size + 2 * std::max(std::abs(glyph.dx), std::abs(glyph.dy)),
                      SBIconView::kIconSize);
            look += "|" + std::string(glyph.symbol) + std::to_string(glyph.color.red) +
                    std::to_string(glyph.color.green) + std::to_string(glyph.color.blue);
        }
        // insert answers false in second when the set already holds the string, which is how a
        // repeated look fails.
        EXPECT_TRUE(faces.insert(look).second) << "looks like another application's icon";
    }
}

TEST(SpringBoardIconFace, TheInstalledHomeScreenHoldsOnlySystemApplications) {
    // What `lumiora-sim install` lays out (IconState) and the dock.
    const std::vector<std::string> dock = SBApplicationCatalog::defaultDock();
    EXPECT_EQ(dock.size(), 4u);
    std::vector<std::string> icons = dock;
    // The pages are added behind the dock's icons, so one loop checks both.
    for (const std::vector<std::string>& page : SBApplicationCatalog::stockIconLists(4))
        icons.insert(icons.end(), page.begin(), page.end());
    const std::vector<std::string> system = SBApplicationCatalog::systemApplications();
    for (const std::string& identifier : icons) {
        SCOPED_TRACE(identifier);
        EXPECT_NE(std::find(system.begin(), system.end(), identifier), system.end());
        // The view is built from the identifier alone, with no host or launch: what it shows is
        // settled by its initialiser.
        Ref<SBIconView> icon = SBIconView::alloc()->initWithBundleIdentifier(identifier);
        EXPECT_FALSE(icon->glyphLabel()) << "a letter instead of a glyph";
        // The two sides must differ, so an icon has either glyphs or a day label. Both at once
        // fails, and so does neither.
        EXPECT_NE(!icon->glyphViews().empty(), bool(icon->dayLabel())) << "glyphs or the date";
        for (const Ref<UIImageView>& glyph : icon->glyphViews()) {
            EXPECT_TRUE(glyph->image() && glyph->image()->isSymbolImage());
            EXPECT_TRUE(glyph->drawsImageAsTemplate());
        }
    }
    // An application the catalogue does not know keeps its letter.
    Ref<SBIconView> other = SBIconView::alloc()->initWithBundleIdentifier("com.example.app01");
    // ASSERT, because the next line reads the label's text through it.
    ASSERT_TRUE(other->glyphLabel());
    EXPECT_EQ(other->glyphLabel()->text(), std::optional<std::string>("A"));
    EXPECT_TRUE(other->glyphViews().empty());
    EXPECT_FALSE(other->dayLabel());
}

TEST(SpringBoardIconFace, GlyphsLieCentredInTheSquareAtTheirSize) {
    Ref<SBIconView> weather = SBIconView::alloc()->initWithBundleIdentifier("com.apple.weather");
    // The frames below are read straight away, so layout has to run first.
    weather->layoutIfNeeded();
    const SBApplicationCatalog::Entry entry = SBApplicationCatalog::entryFor("com.apple.weather");
    // The loop indexes the views by the entry's glyphs, so the counts must agree before it starts;
    // view i belongs to glyph i.
    ASSERT_EQ(weather->glyphViews().size(), entry.glyphs.size());
    for (size_t i = 0; i < entry.glyphs.size(); ++i) {
        SCOPED_TRACE(entry.glyphs[i].symbol);
        const CGRect frame = weather->glyphViews()[i]->frame();
        // The glyph's size is that of its longer side. A symbol wider than it is high fills the
        // size in width and is lower than that.
        EXPECT_DOUBLE_EQ(std::max(frame.size.width, frame.size.height), entry.glyphs[i].size);
        EXPECT_DOUBLE_EQ(CGRectGetMidX(frame), SBIconView::kIconSize / 2 + entry.glyphs[i].dx);
        EXPECT_DOUBLE_EQ(CGRectGetMidY(frame), SBIconView::kIconSize / 2 + entry.glyphs[i].dy);
        // The centres above are measured from the middle of the square, which holds only while the
        // glyph is a direct subview of the image view.
        EXPECT_EQ(weather->glyphViews()[i]->superview(), weather->iconImageView());
    }
}

// Seconds since 1970 of a moment of local time.
double localMoment(int year, int month, int day, int hour, int minute, int second) {
    // Value-initialised, so the fields not set below are zero when mktime reads them.
    std::tm parts{};
    // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2, while the day
    // stays as it is.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time holds at that moment, so
    // the wall time comes out as asked in either half of the year.
    parts.tm_isdst = -1;
    return double(std::mktime(&parts));
}

// Looks through the pages, not the dock, and answers null when no page has the icon, so callers
// assert on it. The pointer is not owning and is of use only while the host keeps its views.
SBIconView* calendarIcon(SpringBoardHost& host) {
    for (const Ref<SBIconListView>& page : host.rootFolderView()->iconListViews())
        for (const Ref<SBIconView>& icon : page->iconViews())
            if (icon->bundleIdentifier() == "com.apple.mobilecal") return icon.get();
    return nullptr;
}

// SpringBoard launched at the clock's moment, its run loop watching for the day to change.
struct WatchedSpringBoard {
    SpringBoardHost host;
    // The members' order matters: the host is built first, the comma operator launches it, and
    // only then is its window handed to the loop. The inner parentheses make this one argument
    // instead of two. On destruction the loop goes before the host.
    HostRunLoop loop{(host.launch(), host.window())};
    WatchedSpringBoard() { host.watchDayChanges(loop); }
};

// The weekday and the day as one pair, with a missing text read as empty. Both labels are
// dereferenced, so the icon must be one with the date face.
std::pair<std::string, std::string> dateShown(SBIconView* icon) {
    return {icon->weekdayLabel()->text().value_or(""), icon->dayLabel()->text().value_or("")};
}

TEST(SpringBoardIconFace, CalendarShowsTheDayOfTheClockAndTurnsAtMidnight) {
    struct Row {
        const char* name;
        int year, month, day;
        // What the face shows before the first midnight, after it, and after the one that follows.
        std::pair<std::string, std::string> before, after, dayAfter;
    } rows[] = {
        {"into the leap day",
         2024,
         2,
         28,
         {"Wednesday", "28"},
         {"Thursday", "29"},
         {"Friday", "1"}},
        {"out of the leap day into March",
         2024,
         2,
         29,
         {"Thursday", "29"},
         {"Friday", "1"},
         {"Saturday", "2"}},
        {"into the new year", 2023, 12, 31, {"Sunday", "31"}, {"Monday", "1"}, {"Tuesday", "2"}},
    };
    testsupport::TemporaryDeviceRoot root;
    DeviceClock::ManualScope manual;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the host is built, since building it launches SpringBoard and the face takes
        // its day from the clock. The start is two seconds before midnight.
        DeviceClock::setNow(localMoment(row.year, row.month, row.day, 23, 59, 58));
        WatchedSpringBoard springBoard;
        HostRunLoop& loop = springBoard.loop;
        SBIconView* calendar = calendarIcon(springBoard.host);
        ASSERT_TRUE(calendar);
        EXPECT_EQ(dateShown(calendar), row.before);
        // 23:59:58 plus 1.5 s is 23:59:59.5, still the old day.
        loop.advance(1.5);
        EXPECT_EQ(dateShown(calendar), row.before) << "half a second before midnight";
        // One second more is 00:00:00.5, so the turn has to have happened within this advance.
        loop.advance(1);
        EXPECT_EQ(dateShown(calendar), row.after);
        // The next midnight, a day of clock time later, turns it again.
        CAMediaTimeAdvance(86400);
        // The clock was moved without going through the loop, so the loop is told to run what has
        // fallen due. It is now half a second past the second midnight, and a watch that did not
        // re-arm after the first would still show row.after.
        loop.runPendingWork();
        EXPECT_EQ(dateShown(calendar), row.dayAfter);
    }
}

// The watch starts (or re-arms after a timer that fired a hair early) at some moment before
// midnight: the face turns within a frame of midnight, however little time was left. (The wall
// clock's double is coarser than the loop's: the timer may see midnight a frame after it.)
TEST(SpringBoardIconFace, CalendarTurnsWithinAFrameOfMidnightHoweverCloseTheWatchStarts) {
    // The midnight that ends the leap day: Thursday the 29th before it, Friday the 1st after it.
    const double midnight = localMoment(2024, 3, 1, 0, 0, 0);
    struct Row {
        const char* name;
        // For a time of this magnitude neighbouring doubles lie 2^-22 s apart, about 0.24
        // microseconds, so the nextafter row leaves far less time than a frame.
        double start;
    } rows[] = {
        {"a quarter second before", midnight - 0.25},
        {"one step of the clock's double before", std::nextafter(midnight, 0.0)},
        {"a frame and a half before", midnight - 1.5 * HostRunLoop::kFrameSeconds},
        {"two seconds before", midnight - 2},
    };
    testsupport::TemporaryDeviceRoot root;
    DeviceClock::ManualScope manual;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceClock::setNow(row.start);
        WatchedSpringBoard springBoard;
        HostRunLoop& loop = springBoard.loop;
        SBIconView* calendar = calendarIcon(springBoard.host);
        ASSERT_TRUE(calendar);
        EXPECT_EQ(dateShown(calendar), (std::pair<std::string, std::string>{"Thursday", "29"}));
        // Frame by frame, as the loop runs.
        while (DeviceClock::now() < midnight + HostRunLoop::kFrameSeconds) {
            // Before midnight the old day is required. From midnight until a frame later either
            // day is accepted, and after the loop only the new one is.
            if (DeviceClock::now() < midnight) {
                EXPECT_EQ(dateShown(calendar).second, "29") << "turned before midnight";
            }
            // Single frames let the check above see the face at each step; one long advance would
            // hide a turn that came too early.
            loop.advance(HostRunLoop::kFrameSeconds);
        }
        EXPECT_EQ(dateShown(calendar), (std::pair<std::string, std::string>{"Friday", "1"}))
            << "at " << DeviceClock::now() - midnight << " s past midnight";
    }
}

TEST(SpringBoardIconFace, TheFirstPageAndTheDockMatchTheirGolden) {
    testsupport::TemporaryDeviceRoot root;
    DeviceClock::ManualScope manual;
    // Calendar shows Tuesday the 11th.
    DeviceClock::setNow(localMoment(2024, 6, 11, 9, 41, 0));
    SpringBoardHost host;
    host.launch();
    HostRunLoop loop(host.window());
    // Work left over from the launch is run before the picture is taken, so it shows the settled
    // screen.
    loop.runPendingWork();
    std::string error;
    std::optional<imageio::PixelBuffer> pixels =
        render::Renderer::renderView(host.window(), 2, &error);
    // Without pixels there is nothing to dereference below; the message is the renderer's own.
    ASSERT_TRUE(pixels) << error;
    testsupport::expectMatchesGolden(*pixels, RENDER_GOLDEN_DIR, "home_screen_first_page");
}

} // namespace
