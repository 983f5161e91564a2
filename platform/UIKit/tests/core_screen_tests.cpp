/*
 * Pins down the text form of a screen profile, width x height @ scale, and how the main screen
 * takes it from LUM_SCREEN. Two table tests feed strings straight to the parser, one for accepted
 * input and one for refused input. The other two go through the environment: one calls the lookup
 * repeatedly in this process, and one uses a child process, because the main screen keeps the
 * first value it read.
 */
#include <UIKit/UIScreen.h>
#include <UIKit/UITraitCollection.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Parsed values and their canonical text are checked separately, since several spellings share one
// profile: "0390x0844@03" and "390x844@3" both print as "390x844@3".
TEST(UIScreenProfile, ParsesSizesAndScalesAndWritesThemBack) {
    struct Case {
        const char* name;
        const char* text;
        UIScreenProfile expected;
        const char* canonical;
    };
    const Case cases[] = {
        {"whole numbers", "390x844@3", {{390, 844}, 3}, "390x844@3"},
        {"fractional width", "375.5x812@2", {{375.5, 812}, 2}, "375.5x812@2"},
        {"fractional scale", "320x568@2.5", {{320, 568}, 2.5}, "320x568@2.5"},
        {"trailing zeros dropped", "390.0x844.50@3.0", {{390, 844.5}, 3}, "390x844.5@3"},
        {"leading zeros", "0390x0844@03", {{390, 844}, 3}, "390x844@3"},
        {"smallest fractions", "0.5x0.5@0.5", {{0.5, 0.5}, 0.5}, "0.5x0.5@0.5"},
        {"largest accepted", "10000x10000@10", {{10000, 10000}, 10}, "10000x10000@10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UIScreenProfile> profile = UIScreenProfile::parse(c.text);
        // Stops here on a failed parse, because the next lines dereference the optional.
        ASSERT_TRUE(profile.has_value()) << c.text;
        EXPECT_EQ(*profile, c.expected);
        EXPECT_EQ(profile->toString(), c.canonical);
        // Parsing the canonical text must give back an equal profile, so printing may not lose a
        // fraction such as 375.5.
        EXPECT_EQ(UIScreenProfile::parse(profile->toString()), profile);
    }
}

// Refusal is an empty optional, never a partly filled profile. Several rows, such as "1e3", "inf"
// and a leading space, are forms that strtod would accept, so a parser built on it alone would
// fail here. The limits sit between the two tables: scale 10 passes and 11 fails, side 10000
// passes and 20000 fails.
TEST(UIScreenProfile, RejectsAnythingButThreePlainPositiveNumbers) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"missing scale", "390x844"},
        {"missing height", "390@3"},
        {"empty width", "x844@3"},
        {"empty height", "390x@3"},
        {"empty scale", "390x844@"},
        {"zero width", "0x844@3"},
        {"zero scale", "390x844@0"},
        {"negative height", "390x-844@3"},
        {"leading sign", "+390x844@3"},
        {"exponent", "1e3x844@3"},
        {"exponent in the scale", "390x844@1e0"},
        {"hexadecimal", "0x186x844@3"},
        {"infinite", "infx844@3"},
        {"not a number", "nanx844@3"},
        {"overflowing number", "1e999x844@3"},
        {"point at the end", "390.x844@3"},
        {"point at the start", ".5x844@3"},
        {"two points", "39.0.1x844@3"},
        {"leading space", " 390x844@3"},
        {"space inside", "390 x844@3"},
        {"upper-case X", "390X844@3"},
        {"scale before size", "390@3x844"},
        {"two scales", "390x844@3@2"},
        {"trailing junk", "390x844@3px"},
        {"scale too large", "390x844@11"},
        {"side too large", "20000x844@3"},
        {"absurd scale", "390x844@300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UIScreenProfile::parse(c.text), std::nullopt) << c.text;
    }
}

TEST(UIScreenProfile, EnvironmentVariableWithFallback) {
    const char* saved = std::getenv("LUM_SCREEN");
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    const std::optional<std::string> restore =
        saved ? std::optional<std::string>(saved) : std::nullopt;

    setenv("LUM_SCREEN", "375.5x812@2", 1);
    EXPECT_EQ(UIScreen::profileFromEnvironment(), (UIScreenProfile{{375.5, 812}, 2}));
    // Unparsable text and an unset variable must both lead to the same 390x844@3 default.
    setenv("LUM_SCREEN", "garbage", 1);
    EXPECT_EQ(UIScreen::profileFromEnvironment(), (UIScreenProfile{{390, 844}, 3}));
    unsetenv("LUM_SCREEN");
    EXPECT_EQ(UIScreen::profileFromEnvironment(), (UIScreenProfile{{390, 844}, 3}));

    // The checks above are non-fatal, so this restore runs even after a mismatch. If the variable
    // was unset at the start, it is already unset here.
    if (restore) setenv("LUM_SCREEN", restore->c_str(), 1);
}

// The main screen reads LUM_SCREEN once, at first use, in a fresh process (the "threadsafe"
// death-test style re-runs the binary for this test alone, so nothing has asked for it yet).
TEST(UIScreenProfile, MainScreenReadsTheVariableOnceAtFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 when all four comparisons hold. The variable
    // changes between the first mainScreen call and the checks, so a screen that read it again
    // would show 100x100@1 and exit with 1. Both setenv calls happen in the child and leave the
    // parent's environment alone.
    EXPECT_EXIT(
        {
            setenv("LUM_SCREEN", "375.5x812@2", 1);
            UIScreen* screen = UIScreen::mainScreen();
            setenv("LUM_SCREEN", "100x100@1", 1);
            const bool ok = screen->bounds() == CGRectMake(0, 0, 375.5, 812) &&
                            screen->scale() == 2 &&
                            UIScreen::mainScreen()->bounds().size.width == 375.5 &&
                            screen->traitCollection()->displayScale() == 2;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
