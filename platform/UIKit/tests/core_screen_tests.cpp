#include <UIKit/UIScreen.h>
#include <UIKit/UITraitCollection.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

TEST(UIScreenProfile, ParsesWidthHeightAndScale) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<UIScreenProfile> expected;
    };
    const Case cases[] = {
        {"whole numbers", "390x844@3", UIScreenProfile{{390, 844}, 3}},
        {"fractional width", "375.5x812@2", UIScreenProfile{{375.5, 812}, 2}},
        {"fractional scale", "320x568@2.5", UIScreenProfile{{320, 568}, 2.5}},
        {"empty", "", std::nullopt},
        {"missing scale", "390x844", std::nullopt},
        {"missing height", "390x@3", std::nullopt},
        {"zero width", "0x844@3", std::nullopt},
        {"negative height", "390x-844@3", std::nullopt},
        {"leading sign", "+390x844@3", std::nullopt},
        {"infinite", "infx844@3", std::nullopt},
        {"trailing junk", "390x844@3px", std::nullopt},
        {"leading space", " 390x844@3", std::nullopt},
        {"upper-case X", "390X844@3", std::nullopt},
        {"absurd scale", "390x844@300", std::nullopt},
        {"overflowing number", "1e999x844@3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UIScreen::parseProfile(c.text), c.expected);
    }
}

TEST(UIScreenProfile, EnvironmentVariableWithFallback) {
    const char* saved = std::getenv("LUM_SCREEN");
    const std::optional<std::string> restore =
        saved ? std::optional<std::string>(saved) : std::nullopt;

    setenv("LUM_SCREEN", "375.5x812@2", 1);
    EXPECT_EQ(UIScreen::profileFromEnvironment(), (UIScreenProfile{{375.5, 812}, 2}));
    setenv("LUM_SCREEN", "garbage", 1);
    EXPECT_EQ(UIScreen::profileFromEnvironment(), (UIScreenProfile{{390, 844}, 3}));
    unsetenv("LUM_SCREEN");
    EXPECT_EQ(UIScreen::profileFromEnvironment(), (UIScreenProfile{{390, 844}, 3}));

    if (restore) setenv("LUM_SCREEN", restore->c_str(), 1);
}

// The main screen reads LUM_SCREEN once, at first use, in a fresh process (the "threadsafe"
// death-test style re-runs the binary for this test alone, so nothing has asked for it yet).
TEST(UIScreenProfile, MainScreenReadsTheVariableOnceAtFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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
