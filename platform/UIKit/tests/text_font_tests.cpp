/*
 * Checks the fonts UIFont hands out, both through its own getters and through the Pango
 * description each one carries. Fonts come from the class-level factories, and their text is
 * measured with sizeOfString, where widthOf keeps the width alone. Expected text widths are stated
 * as orderings, sums and ratios rather than fixed numbers, so they hold for whatever outlines the
 * installed face has. The last test repeats a measurement on several threads at once and compares
 * it with the one made on the main thread.
 */
#include <UIKit/UIFont.h>

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

double widthOf(const Ref<UIFont>& font, const std::string& text) {
    return font->sizeOfString(text).width;
}

TEST(UIFontTest, SystemFontIsInterWhenInstalled) {
    // The build machine installs fonts-inter; a wrong family here means the fallback check is
    // broken and every measurement is made on a different face than the one drawn.
    Ref<UIFont> font = UIFont::systemFontOfSize(17);
    EXPECT_EQ(font->familyName(), "Inter");
    EXPECT_STREQ(pango_font_description_get_family(font->pangoFontDescription()), "Inter");
}

// Size and weight are corrected separately: size 0 with bold gives 17 at 0.4, so a bad size does
// not disturb the weight. Weights are clamped to the range -1 to 1, which turns 7.0 into 1.0.
TEST(UIFontTest, SizeAndWeightAreKeptAndBadSizesFallBackToSeventeen) {
    struct Row {
        const char* name;
        double size;
        double weight;
        double expectedSize;
        double expectedWeight;
    } rows[] = {
        {"plain", 14, UIFontWeightRegular, 14, 0},
        {"semibold", 17, UIFontWeightSemibold, 17, 0.3},
        {"zero size", 0, UIFontWeightBold, 17, 0.4},
        {"negative size", -3, UIFontWeightRegular, 17, 0},
        {"nan size", std::nan(""), UIFontWeightRegular, 17, 0},
        {"weight above one", 12, 7.0, 12, 1.0},
        {"weight below minus one", 12, -7.0, 12, -1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UIFont> font = UIFont::systemFontOfSize_weight(row.size, row.weight);
        ASSERT_TRUE(font);
        EXPECT_DOUBLE_EQ(font->pointSize(), row.expectedSize);
        EXPECT_DOUBLE_EQ(font->weight(), row.expectedWeight);
        // Pango stores sizes as integers in units of PANGO_SCALE, which is 1024, so 17 is kept as
        // 17408. An absolute size is in device units, and no resolution factor is applied to it.
        EXPECT_DOUBLE_EQ(pango_font_description_get_size(font->pangoFontDescription()),
                         row.expectedSize * PANGO_SCALE);
        EXPECT_TRUE(pango_font_description_get_size_is_absolute(font->pangoFontDescription()));
    }
}

TEST(UIFontTest, NamedWeightsMapToTheirOpenTypeWeights) {
    struct Row {
        const char* name;
        UIFontWeight weight;
        int pango;
    } rows[] = {
        {"ultralight", UIFontWeightUltraLight, 100},
        {"thin", UIFontWeightThin, 200},
        {"light", UIFontWeightLight, 300},
        {"regular", UIFontWeightRegular, 400},
        {"medium", UIFontWeightMedium, 500},
        {"semibold", UIFontWeightSemibold, 600},
        {"bold", UIFontWeightBold, 700},
        {"heavy", UIFontWeightHeavy, 800},
        {"black", UIFontWeightBlack, 900},
        {"between bold and heavy", 0.48, 750},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UIFont> font = UIFont::systemFontOfSize_weight(17, row.weight);
        // The cast compares plain numbers, because PangoWeight has no enumerator for 750. That row
        // needs interpolation: snapping to the nearest named weight would give 700 or 800.
        EXPECT_EQ(int(pango_font_description_get_weight(font->pangoFontDescription())), row.pango);
    }
}

TEST(UIFontTest, FontsAreSharedPerSizeAndWeight) {
    // Comparing addresses proves sharing. Both temporary Refs live until the comparison ends, so
    // two different fonts cannot show the same address by reuse.
    EXPECT_EQ(UIFont::systemFontOfSize(17).get(), UIFont::systemFontOfSize(17).get());
    // Size 0 must be turned into 17 before the shared font is looked up, or it would get an object
    // of its own.
    EXPECT_EQ(UIFont::systemFontOfSize(17).get(), UIFont::systemFontOfSize(0).get());
    EXPECT_NE(UIFont::systemFontOfSize(17).get(), UIFont::boldSystemFontOfSize(17).get());
    Ref<UIFont> bigger = UIFont::boldSystemFontOfSize(17)->fontWithSize(30);
    EXPECT_DOUBLE_EQ(bigger->pointSize(), 30);
    EXPECT_DOUBLE_EQ(bigger->weight(), UIFontWeightBold);
}

TEST(UIFontTest, MetricsDescribeALineBox) {
    for (double size : {9.0, 14.0, 17.0, 40.0}) {
        SCOPED_TRACE(size);
        Ref<UIFont> font = UIFont::systemFontOfSize(size);
        // The bounds scale with the size: at 40 the ascender must exceed 24, the descender lie
        // between -20 and 0, and the line height stay under 64.
        EXPECT_GT(font->ascender(), 0.6 * size);
        EXPECT_LT(font->descender(), 0);
        EXPECT_GT(font->descender(), -0.5 * size);
        // Line height covers ascender and descender, and is what one line of text measures.
        EXPECT_GE(font->lineHeight() + 1e-9, font->ascender() - font->descender());
        EXPECT_LT(font->lineHeight(), 1.6 * size);
        EXPECT_DOUBLE_EQ(font->sizeOfString("Wallpaper").height, font->lineHeight());
    }
}

TEST(UIFontTest, LongerTextIsWider) {
    Ref<UIFont> font = UIFont::systemFontOfSize(17);
    // Each text begins with the whole of the one before it, so every step only adds characters and
    // the width must strictly grow.
    const std::vector<std::string> texts = {"P", "Pa", "Page", "Page 1", "Page 10 of 12"};
    for (size_t i = 1; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_GT(widthOf(font, texts[i]), widthOf(font, texts[i - 1]));
    }
    // Advance widths add up: a text measures the sum of its halves, within kerning.
    const double whole = widthOf(font, "EnabledDisabled");
    EXPECT_NEAR(whole, widthOf(font, "Enabled") + widthOf(font, "Disabled"), 0.05 * whole);
}

TEST(UIFontTest, HeavierWeightsAreNeverNarrower) {
    const std::string text = "Fallback Wallpaper";
    const double regular = widthOf(UIFont::systemFontOfSize(17), text);
    const double bold = widthOf(UIFont::boldSystemFontOfSize(17), text);
    // If bold fell back to the regular face, both widths would be equal; the 3 percent margin
    // catches that.
    EXPECT_GT(bold, regular * 1.03);
    double previous = 0;
    for (UIFontWeight w : {UIFontWeightUltraLight, UIFontWeightThin, UIFontWeightLight,
                           UIFontWeightRegular, UIFontWeightMedium, UIFontWeightSemibold,
                           UIFontWeightBold, UIFontWeightHeavy, UIFontWeightBlack}) {
        SCOPED_TRACE(w);
        const double width = widthOf(UIFont::systemFontOfSize_weight(17, w), text);
        // Equal widths pass, so neighbouring weights may resolve to the same face.
        EXPECT_GE(width, previous);
        previous = width;
    }
}

TEST(UIFontTest, SizeScalesWithPointSize) {
    // Without hinting, text at twice the size measures twice as wide and as tall.
    const std::string text = "Choose wallpaper";
    const CGSize small = UIFont::systemFontOfSize(14)->sizeOfString(text);
    const CGSize large = UIFont::systemFontOfSize(28)->sizeOfString(text);
    EXPECT_NEAR(large.width, 2 * small.width, 0.01 * large.width);
    EXPECT_NEAR(large.height, 2 * small.height, 0.01 * large.height);
}

TEST(UIFontTest, OddTextMeasuresWithoutFailing) {
    Ref<UIFont> font = UIFont::systemFontOfSize(17);
    // Empty text has no height either, unlike any text with characters, which gets a full line
    // height.
    EXPECT_EQ(font->sizeOfString("").width, 0);
    EXPECT_EQ(font->sizeOfString("").height, 0);
    // A line break does not start a second line.
    EXPECT_DOUBLE_EQ(font->sizeOfString("one\ntwo").height, font->lineHeight());
    EXPECT_GT(font->sizeOfString("one\ntwo").width, widthOf(font, "onetwo"));
    // Bytes that are not UTF-8 are measured as replacement characters.
    EXPECT_GT(widthOf(font, std::string("a\xff\xfe"
                                        "b")),
              widthOf(font, "ab"));
    EXPECT_GT(widthOf(font, "Ünïcødé ✓"), 0);
}

TEST(UIFontTest, MeasuringFromAnotherThreadGivesTheSameAnswer) {
    Ref<UIFont> font = UIFont::systemFontOfSize_weight(17, UIFontWeightSemibold);
    const double expected = widthOf(font, "Fallback Wallpaper");
    // Sized before the threads start, so each one writes only its own element and the vector never
    // reallocates.
    std::vector<double> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Cycling through 17, 18 and 19 makes the threads ask for the same shared fonts at
                // the same time.
                seen[t] = UIFont::systemFontOfSize_weight(17 + (i % 3), UIFontWeightSemibold)
                              ->sizeOfString("Fallback Wallpaper")
                              .width;
            }
            // The loop ends on i = 49, which is size 18, so the element is measured again at 17 to
            // be comparable with expected.
            seen[t] = widthOf(font, "Fallback Wallpaper");
        });
    }
    // Joining comes before reading seen, and a thread still joinable when destroyed would end the
    // program.
    for (std::thread& t : threads)
        t.join();
    for (double width : seen)
        EXPECT_DOUBLE_EQ(width, expected);
}

} // namespace
