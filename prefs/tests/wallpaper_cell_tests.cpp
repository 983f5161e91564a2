/*
 * Checks the table cell that shows one wallpaper row: where its parts lie, how they are stacked
 * and clipped, and what a reuse clears. There is no table view here; rowOf() creates the cell,
 * gives it the frame a row would have and lays it out in the window, so the frames read afterwards
 * come from the cell's own constraints. Content and colours are set by the tests in the role of
 * the list.
 */
#include "LUMWallpaperCell.h"
#include "PrefsFixture.h"

#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <objc/message.h>

namespace {

class WallpaperCell : public PrefsFixture {
protected:
    // A cell laid out as a row of `width` x `height`.
    Ref<LUMWallpaperCell> rowOf(CGFloat width, CGFloat height) {
        Ref<LUMWallpaperCell> cell = LUMWallpaperCell::alloc()->initWithStyle_reuseIdentifier(
            UITableViewCellStyleSubtitle, std::string("WallpaperCell"));
        // The cell's size is set by hand here, and the layout pass must follow before a subview's
        // frame is read.
        cell->setFrame(CGRectMake(0, 0, width, height));
        window->addSubview(cell);
        window->layoutIfNeeded();
        return cell;
    }
};

TEST_F(WallpaperCell, LaysItsCardOutInA70PointRow) {
    Ref<LUMWallpaperCell> cell = rowOf(390, 70);
    EXPECT_EQ(cell->reuseIdentifier(), "WallpaperCell");
    EXPECT_EQ(cell->baseView()->superview(), cell.get()) << "on the cell, not its content view";
    // The margins are 20 at the sides and 5 above and below: 390 - 40 = 350 and 70 - 10 = 60.
    EXPECT_EQ(cell->baseView()->frame(), CGRectMake(20, 5, 350, 60));
    // Centred in the card's height: (60 - 45) / 2 = 7.5. The symbol sits in the square the same
    // way, (45 - 30) / 2 = 7.5.
    EXPECT_EQ(cell->iconView()->frame(), CGRectMake(10, 7.5, 45, 45));
    EXPECT_EQ(cell->icon()->frame(), CGRectMake(7.5, 7.5, 30, 30));
    // Ends 10 before the card's edge: 350 - 10 - 45 = 295.
    EXPECT_EQ(cell->preview()->frame(), CGRectMake(295, 7.5, 45, 45));
    // Labels start 10 after the square and end 10 before the preview's trailing edge.
    for (UILabel* label : {cell->titleLabel(), cell->subtitleLabel()}) {
        EXPECT_DOUBLE_EQ(CGRectGetMinX(label->frame()), 65);
        EXPECT_DOUBLE_EQ(CGRectGetMaxX(label->frame()), 330);
    }
    // The title starts 2 below the top of the square and the subtitle ends 2 above its bottom,
    // which is at 7.5 + 45 = 52.5.
    EXPECT_DOUBLE_EQ(CGRectGetMinY(cell->titleLabel()->frame()), 7.5 + 2);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(cell->subtitleLabel()->frame()), 52.5 - 2);

    EXPECT_EQ(cell->layer()->cornerRadius(), 10);
    EXPECT_TRUE(cell->clipsToBounds());
    EXPECT_EQ(cell->baseView()->layer()->cornerRadius(), 15);
    EXPECT_EQ(cell->baseView()->layer()->cornerCurve(), kCACornerCurveContinuous);
    EXPECT_EQ(cell->iconView()->layer()->cornerRadius(), 13);
    EXPECT_FALSE(cell->iconView()->clipsToBounds());
    EXPECT_TRUE(cell->preview()->clipsToBounds());
    EXPECT_EQ(cell->preview()->contentMode(), UIViewContentModeScaleAspectFill);
    EXPECT_EQ(cell->icon()->contentMode(), UIViewContentModeScaleAspectFit);
    // Back to front: square, preview, then the labels above the preview.
    const auto& order = cell->baseView()->subviews();
    // The labels run to x 330 and the preview starts at 295, so they share 35 points and the order
    // decides which is drawn on top.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0].get(), cell->iconView());
    EXPECT_EQ(order[1].get(), cell->preview());
    EXPECT_EQ(order[2].get(), cell->titleLabel());
    EXPECT_EQ(order[3].get(), cell->subtitleLabel());
}

TEST_F(WallpaperCell, KeepsItsMarginsInAnyRow) {
    // One row lower and one higher than 70, so fixed card sizes would fail: 320 x 44 must give a
    // card of 280 x 34.
    for (CGSize row : {CGSizeMake(320, 44), CGSizeMake(430, 100)}) {
        SCOPED_TRACE(row.width);
        Ref<LUMWallpaperCell> cell = rowOf(row.width, row.height);
        EXPECT_EQ(cell->baseView()->frame(), CGRectMake(20, 5, row.width - 40, row.height - 10));
        cell->removeFromSuperview();
    }
}

TEST_F(WallpaperCell, StartsEmptyAndPrepareForReuseClearsContentNotColours) {
    Ref<LUMWallpaperCell> cell = rowOf(390, 70);
    EXPECT_FALSE(cell->icon()->image());
    EXPECT_FALSE(cell->preview()->image());
    EXPECT_FALSE(cell->titleLabel()->text());
    EXPECT_FALSE(cell->subtitleLabel()->text());
    EXPECT_FALSE(cell->iconView()->backgroundColor()) << "the list sets the square's colour";

    // Fills everything a row can show, so that an empty value after the reuse proves that it was
    // cleared.
    cell->icon()->setImage(UIImage::systemImageNamed("photo.fill.on.rectangle.fill"));
    cell->icon()->setTintColor(UIColor::redColor());
    cell->iconView()->setBackgroundColor(UIColor::blueColor());
    cell->preview()->setImage(solidImage(8, 8, 1, 2, 3));
    cell->titleLabel()->setText(std::string("Page 1"));
    cell->subtitleLabel()->setText(std::string("Choose wallpaper"));
    objc_msgSend<void>(cell.get(), sel_registerName("prepareForReuse"));
    EXPECT_FALSE(cell->icon()->image());
    EXPECT_FALSE(cell->preview()->image());
    EXPECT_FALSE(cell->titleLabel()->text());
    EXPECT_FALSE(cell->subtitleLabel()->text());
    // Colours survive a reuse, so whoever configures a reused cell must set them again if rows
    // differ in colour.
    EXPECT_EQ(cell->iconView()->backgroundColor(), UIColor::blueColor());
    EXPECT_EQ(cell->icon()->tintColor(), UIColor::redColor());
}

} // namespace
