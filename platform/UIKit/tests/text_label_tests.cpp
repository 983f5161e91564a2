/*
 * Checks UILabel's defaults, its measured size, its behaviour under Auto Layout and how it breaks
 * text into lines. Expected sizes are built from UIFont's sizeOfString and lineHeight, and
 * expectCovers allows for the label rounding up to whole pixels. The Auto Layout test changes the
 * label, runs layoutIfNeeded on the container and only then reads the frame, which must match the
 * intrinsic size again. The wrapping test reads visibleLines and puts the pieces back together to
 * show that no text was lost.
 */
#include <UIKit/NSLayoutConstraint.h>
#include <UIKit/NSLayoutDimension.h>
#include <UIKit/NSLayoutXAxisAnchor.h>
#include <UIKit/NSLayoutYAxisAnchor.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIView.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

// A display scale of 0 counts as one pixel per point, which keeps the 1 / scale in expectCovers
// finite.
double pixelScale(UIView* view) {
    const double scale = view->traitCollection()->displayScale();
    return scale > 0 ? scale : 1;
}

// The measured size must be covered, by less than one pixel more.
void expectCovers(CGSize got, CGSize measured, double scale) {
    // At scale 2 a measured width of 50.2 allows 50.5: it covers the text, is under 50.7 and makes
    // 101 whole pixels. A width of 51 would be a pixel too many.
    EXPECT_GE(got.width, measured.width);
    EXPECT_LT(got.width, measured.width + 1 / scale + 1e-9);
    EXPECT_GE(got.height, measured.height);
    EXPECT_LT(got.height, measured.height + 1 / scale + 1e-9);
    // Whole pixels.
    EXPECT_NEAR(got.width * scale, std::round(got.width * scale), 1e-6);
    EXPECT_NEAR(got.height * scale, std::round(got.height * scale), 1e-6);
}

TEST(UILabelTest, DefaultsAreTheDevicesOnes) {
    Ref<UILabel> label = UILabel::alloc()->init();
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->text());
    ASSERT_TRUE(label->font());
    EXPECT_DOUBLE_EQ(label->font()->pointSize(), 17);
    EXPECT_DOUBLE_EQ(label->font()->weight(), UIFontWeightRegular);
    EXPECT_EQ(label->textColor(), UIColor::labelColor());
    EXPECT_EQ(label->textAlignment(), NSTextAlignmentNatural);
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingTail);
    EXPECT_FALSE(label->isUserInteractionEnabled());
    EXPECT_FALSE(label->isOpaque());
    for (UILayoutConstraintAxis axis :
         {UILayoutConstraintAxisHorizontal, UILayoutConstraintAxisVertical}) {
        SCOPED_TRACE(axis);
        // In UIKit 251 is one above the hugging priority of a plain view, so when a label and a
        // plain view share a row, the plain view stretches and the label keeps to its text.
        EXPECT_EQ(label->contentHuggingPriorityForAxis(axis), 251);
        EXPECT_EQ(label->contentCompressionResistancePriorityForAxis(axis), 750);
    }
    // Made through initWithFrame as well.
    Ref<UILabel> framed = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, 50, 20));
    EXPECT_EQ(framed->contentHuggingPriorityForAxis(UILayoutConstraintAxisHorizontal), 251);
    EXPECT_DOUBLE_EQ(framed->font()->pointSize(), 17);
}

TEST(UILabelTest, NilResetsFontAndColourToTheDefaults) {
    Ref<UILabel> label = UILabel::alloc()->init();
    label->setFont(UIFont::systemFontOfSize_weight(14, UIFontWeightBold));
    label->setTextColor(UIColor::tertiaryLabelColor());
    // The values are read back before the reset, so the later checks cannot pass merely because
    // the setters had no effect.
    EXPECT_DOUBLE_EQ(label->font()->pointSize(), 14);
    EXPECT_EQ(label->textColor(), UIColor::tertiaryLabelColor());
    label->setFont(nullptr);
    label->setTextColor(nullptr);
    EXPECT_DOUBLE_EQ(label->font()->pointSize(), 17);
    EXPECT_EQ(label->textColor(), UIColor::labelColor());
    label->setText("x");
    label->setText(nullptr);
    EXPECT_FALSE(label->text());
    // An empty string is kept as text and stays distinct from nil, although both measure as
    // nothing.
    label->setText("");
    ASSERT_TRUE(label->text());
    EXPECT_EQ(*label->text(), "");
}

TEST(UILabelTest, IntrinsicSizeIsTheTextMeasuredWithTheFont) {
    Ref<UIFont> bold14 = UIFont::systemFontOfSize_weight(14, UIFontWeightBold);
    Ref<UIFont> semibold17 = UIFont::systemFontOfSize_weight(17, UIFontWeightSemibold);
    Ref<UIFont> regular17 = UIFont::systemFontOfSize(17);
    struct Row {
        const char* name;
        std::optional<std::string> text;
        Ref<UIFont> font;
        // 0 means no limit on the number of lines.
        int64_t lines;
        std::string measured; // the widest line shown
        int shownLines;
    } rows[] = {
        {"status", "Disabled", bold14, 1, "Disabled", 1},
        {"title", "Fallback Wallpaper", semibold17, 1, "Fallback Wallpaper", 1},
        {"one line of two", "Page 1\nChoose wallpaper", regular17, 1, "Page 1", 1},
        {"two lines", "Page 1\nChoose wallpaper", regular17, 0, "Choose wallpaper", 2},
        {"three lines, two shown", "a\nChoose wallpaper\nb", regular17, 2, "Choose wallpaper", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UILabel> label = UILabel::alloc()->init();
        label->setFont(row.font);
        label->setNumberOfLines(row.lines);
        label->setText(row.text);
        // Width comes from the widest shown line and height from the number of shown lines. With
        // "a\nChoose wallpaper\nb" limited to 2, the last line adds nothing: the size is that of
        // "Choose wallpaper" by two line heights.
        const CGSize measured{row.font->sizeOfString(row.measured).width,
                              row.font->lineHeight() * row.shownLines};
        expectCovers(label->intrinsicContentSize(), measured, pixelScale(label));
        // The proposed 1 by 1 is far too small on purpose: without a preferred width, sizeThatFits
        // must neither wrap nor squeeze the text to fit it.
        EXPECT_EQ(label->sizeThatFits(CGSizeMake(1, 1)), label->intrinsicContentSize());
    }
    struct Empty {
        const char* name;
        std::optional<std::string> text;
    } empties[] = {{"nil", std::nullopt}, {"empty", ""}};
    for (const Empty& row : empties) {
        SCOPED_TRACE(row.name);
        Ref<UILabel> label = UILabel::alloc()->init();
        label->setText(row.text);
        EXPECT_EQ(label->intrinsicContentSize(), CGSizeZero);
    }
}

TEST(UILabelTest, BoldTextIsWiderAndBiggerFontsAreTaller) {
    Ref<UILabel> regular = UILabel::alloc()->init();
    Ref<UILabel> bold = UILabel::alloc()->init();
    Ref<UILabel> large = UILabel::alloc()->init();
    for (UILabel* label : {regular.get(), bold.get(), large.get()})
        label->setText("Enabled");
    bold->setFont(UIFont::boldSystemFontOfSize(17));
    large->setFont(UIFont::systemFontOfSize(34));
    EXPECT_GT(bold->intrinsicContentSize().width, regular->intrinsicContentSize().width);
    // Both fonts are 17 points, so weight may change the width but not the height.
    EXPECT_EQ(bold->intrinsicContentSize().height, regular->intrinsicContentSize().height);
    // Each height is rounded up by itself, hence the tolerance of 1. At scale 1 a line of 20.3
    // becomes 21, while twice that, 40.6, becomes 41 and not 42.
    EXPECT_NEAR(large->intrinsicContentSize().height, 2 * regular->intrinsicContentSize().height,
                1);
}

// Auto Layout solves in floating point: equal within a solver's rounding.
void expectSizeNear(CGSize got, CGSize want) {
    EXPECT_NEAR(got.width, want.width, 1e-6);
    EXPECT_NEAR(got.height, want.height, 1e-6);
}

// A label centred in a container by Auto Layout, with no size constraints: it takes its
// intrinsic size, and takes it again after the text or the font changes.
TEST(UILabelTest, ChangingTextOrFontResizesItUnderAutoLayout) {
    Ref<UIView> container = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 200));
    Ref<UILabel> label = UILabel::alloc()->init();
    label->setText("Disabled");
    container->addSubview(label);
    // Left on, the label's zero frame would become constraints of its own and compete with the
    // intrinsic size.
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Only the position is constrained, so width and height can come from nothing but the
    // intrinsic size.
    NSLayoutConstraint::activateConstraints({
        label->centerXAnchor()->constraintEqualToAnchor(container->centerXAnchor()),
        label->bottomAnchor()->constraintEqualToAnchor(container->bottomAnchor()),
    });
    container->layoutIfNeeded();
    const CGSize first = label->frame().size;
    expectSizeNear(first, label->intrinsicContentSize());
    EXPECT_GT(first.width, 0);

    // Nothing here asks for a new layout, so setText itself has to invalidate the old size;
    // otherwise layoutIfNeeded would find no work and the frame would stay as it was.
    label->setText("Enabled and then some");
    container->layoutIfNeeded();
    expectSizeNear(label->frame().size, label->intrinsicContentSize());
    EXPECT_GT(label->frame().size.width, first.width);
    // The bottom edge is pinned at the container's height of 200, so a change in height has to
    // move the origin instead.
    EXPECT_NEAR(label->frame().origin.y + label->frame().size.height, 200, 1e-6);

    label->setFont(UIFont::systemFontOfSize(30));
    container->layoutIfNeeded();
    expectSizeNear(label->frame().size, label->intrinsicContentSize());
    // Going from 17 to 30 points is a factor of about 1.76, which leaves room for rounding above
    // 1.5.
    EXPECT_GT(label->frame().size.height, first.height * 1.5);

    label->setText(std::nullopt);
    container->layoutIfNeeded();
    expectSizeNear(label->frame().size, CGSizeZero);
}

// Labels of more than one line wrap at word boundaries, as a paragraph of help text needs.
TEST(UILabelTest, MultiLineLabelsWrapAtWordsWithinTheirWidth) {
    const std::string text =
        "There\u2019s two sections, one for your fallback wallpaper, and if there\u2019s no "
        "wallpaper set for that page then it will invoke the fallback wallpaper.";
    struct Row {
        const char* name;
        int64_t lines;
        // A preferred width above 0 decides where lines break; at 0 the width of the bounds is
        // used instead.
        double preferred;
        double boundsWidth;
    } rows[] = {
        {"all lines, preferred width", 0, 180, 0},
        {"all lines, bounds width", 0, 0, 150},
        {"at most two lines", 2, 180, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UILabel> label = UILabel::alloc()->initWithFrame({{0, 0}, {row.boundsWidth, 300}});
        label->setNumberOfLines(row.lines);
        label->setPreferredMaxLayoutWidth(row.preferred);
        label->setText(text);
        const double width = row.preferred > 0 ? row.preferred : row.boundsWidth;
        const std::vector<std::string> lines = label->visibleLines();
        // The unlimited rows need at least three lines, and the limited row at least two, since 2
        // - 1 leaves more than 1. Stopping here avoids checking text that never wrapped.
        ASSERT_GT(lines.size(), 2u - (row.lines == 2 ? 1u : 0u));
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(label->font()->sizeOfString(line).width, width) << line;
            EXPECT_FALSE(line.empty());
            // The space at a line break belongs to neither line, so one space is put back between
            // lines to rebuild the text.
            joined += (joined.empty() ? "" : " ") + line;
        }
        if (row.lines == 2) {
            EXPECT_EQ(lines.size(), 2u);
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(text.rfind(joined, 0), 0u) << "the first two lines of the text";
        } else {
            EXPECT_EQ(joined, text) << "every word, apostrophes included, in order";
        }
        if (row.preferred > 0) {
            const CGSize size = label->intrinsicContentSize();
            EXPECT_LE(size.width, std::ceil(row.preferred));
            // Height must follow the wrapped lines, not the single line the text would otherwise
            // take; 1 allows for rounding up to pixels.
            EXPECT_NEAR(size.height, label->font()->lineHeight() * double(lines.size()), 1);
        }
    }

    // One line never wraps; a word wider than the line breaks between its characters.
    Ref<UILabel> single = UILabel::alloc()->initWithFrame({{0, 0}, {60, 20}});
    single->setText(text);
    // The text is far wider than 60, yet visibleLines still returns it whole, without any
    // truncation.
    EXPECT_EQ(single->visibleLines(), std::vector<std::string>{text});
    Ref<UILabel> narrow = UILabel::alloc()->initWithFrame({{0, 0}, {40, 200}});
    narrow->setNumberOfLines(0);
    // There is no space to break at, and the apostrophe takes three bytes in UTF-8, so a cut at an
    // arbitrary byte could split it.
    narrow->setText("Wallpaperwallpaper\u2019s");
    const std::vector<std::string> pieces = narrow->visibleLines();
    ASSERT_GT(pieces.size(), 1u);
    std::string rejoined;
    for (const std::string& piece : pieces) {
        EXPECT_LE(narrow->font()->sizeOfString(piece).width, 40) << piece;
        // No separator is added, since a break inside a word drops nothing; an inserted hyphen
        // would also make the comparison fail.
        rejoined += piece;
    }
    EXPECT_EQ(rejoined, "Wallpaperwallpaper\u2019s") << "cut between characters, not bytes";
}

} // namespace
