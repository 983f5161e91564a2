/*
 * Runs tables of texts through the profile parser. Accepted texts must give the expected width,
 * height and scale and print in one canonical form, and malformed ones must give no profile at
 * all.
 */
#include "ScreenProfile.h"

#include <gtest/gtest.h>

namespace lumsim {
namespace {

TEST(ScreenProfileTest, ParsesSizesAndScales) {
    struct Case {
        const char* name;
        const char* text;
        ScreenProfile expected;
        const char* canonical;
    };
    const Case cases[] = {
        {"default phone", "390x844@3", {390, 844, 3}, "390x844@3"},
        {"fractional width", "375.5x812@2", {375.5, 812, 2}, "375.5x812@2"},
        {"fractional scale", "1024x768@1.5", {1024, 768, 1.5}, "1024x768@1.5"},
        {"trailing zeros dropped", "390.0x844.50@3.0", {390, 844.5, 3}, "390x844.5@3"},
        {"largest accepted", "10000x10000@10", {10000, 10000, 10}, "10000x10000@10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = ScreenProfile::parse(c.text);
        ASSERT_TRUE(profile.has_value());
        EXPECT_EQ(*profile, c.expected);
        EXPECT_EQ(profile->toString(), c.canonical);
        // The canonical text must parse to an equal profile, so printing loses nothing.
        EXPECT_EQ(ScreenProfile::parse(profile->toString()), profile);
    }
}

TEST(ScreenProfileTest, RejectsMalformedProfiles) {
    struct Case {
        const char* name;
        const char* text;
    };
    // Several of these, such as "1e3", "nan", "inf", "+390" and ".5", are numbers to the C
    // library's strtod, so a parser built on it alone would let them through. The last two exceed
    // the scale of 10 and side of 10000 accepted above.
    const Case cases[] = {
        {"empty", ""},
        {"no scale", "390x844"},
        {"no height", "390@3"},
        {"empty width", "x844@3"},
        {"empty height", "390x@3"},
        {"empty scale", "390x844@"},
        {"negative", "-390x844@3"},
        {"explicit plus", "+390x844@3"},
        {"zero scale", "390x844@0"},
        {"zero width", "0x844@3"},
        {"exponent", "1e3x844@3"},
        {"not a number", "nanx844@3"},
        {"infinite", "390xinf@3"},
        {"point at the end", "390.x844@3"},
        {"point at the start", ".5x844@3"},
        {"two points", "39.0.1x844@3"},
        {"space", "390 x844@3"},
        {"capital X", "390X844@3"},
        {"scale before size", "390@3x844"},
        {"two scales", "390x844@3@2"},
        {"trailing text", "390x844@3x"},
        {"scale too large", "390x844@11"},
        {"side too large", "20000x844@3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ScreenProfile::parse(c.text).has_value()) << c.text;
    }
}

} // namespace
} // namespace lumsim
