/*
 * Checks how an image view takes its defaults, size and template drawing from the image it holds.
 * Images come from quadrant pixels with a chosen scale, or from named system symbols. Most tests
 * set an image and read a property straight back; the Auto Layout test also needs a layout pass
 * after each change before the frame is meaningful.
 */
#include "image_fixtures.h"

#include <UIKit/NSLayoutConstraint.h>
#include <UIKit/NSLayoutXAxisAnchor.h>
#include <UIKit/NSLayoutYAxisAnchor.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace uikit::test;

// The size in points is the pixel size divided by scale, so 90x30 pixels at scale 3 measure 30x10.
Ref<UIImage> pixelImage(int width, int height, double scale = 1) {
    return UIImage::imageWithPixels(
        std::make_shared<const imageio::PixelBuffer>(quadrantPixels(width, height)), scale);
}

// Runs the same checks over each way of creating the view, so an initializer that skips the shared
// setup shows up by name. Interaction is off by default here and must be switched on explicitly.
TEST(UIImageViewTest, DefaultsAreTheDevicesOnes) {
    struct Row {
        const char* name;
        Ref<UIImageView> view;
    } rows[] = {
        {"init", UIImageView::alloc()->init()},
        {"initWithFrame", UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844))},
        {"initWithImage", UIImageView::alloc()->initWithImage(pixelImage(8, 8))},
        {"initWithImage nil", UIImageView::alloc()->initWithImage(nullptr)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.view);
        EXPECT_FALSE(row.view->isUserInteractionEnabled());
        EXPECT_EQ(row.view->contentMode(), UIViewContentModeScaleToFill);
        EXPECT_FALSE(row.view->isOpaque());
    }
    EXPECT_FALSE(rows[0].view->image());
    EXPECT_EQ(rows[1].view->frame(), CGRectMake(0, 0, 390, 844));
    // What the wallpaper layering changes, it can change.
    rows[1].view->setUserInteractionEnabled(true);
    EXPECT_TRUE(rows[1].view->isUserInteractionEnabled());
}

// The view must hold the very same image object, not an equal one. Its frame is 60x40 pixels over
// scale 2, so 30x20 at the origin, and a nil image gives a zero frame.
TEST(UIImageViewTest, InitWithImageTakesTheImagesSizeInPoints) {
    Ref<UIImage> image = pixelImage(60, 40, 2);
    Ref<UIImageView> view = UIImageView::alloc()->initWithImage(image);
    EXPECT_EQ(view->image(), image.get());
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 30, 20));
    EXPECT_EQ(UIImageView::alloc()->initWithImage(nullptr)->frame(), CGRectZero);
}

TEST(UIImageViewTest, IntrinsicSizeFollowsTheImage) {
    Ref<UIImageView> view = UIImageView::alloc()->init();
    // Without an image the view reports no intrinsic metric rather than zero, which would ask
    // layout to collapse it.
    EXPECT_EQ(view->intrinsicContentSize(),
              CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric));
    view->setImage(UIImage::systemImageNamed("power"));
    EXPECT_EQ(view->intrinsicContentSize(), UIImage::systemImageNamed("power")->size());
    view->setImage(pixelImage(90, 30, 3));
    EXPECT_EQ(view->intrinsicContentSize(), CGSizeMake(30, 10));
    // The offered 500x500 does not stretch the answer; the image's own size is returned.
    EXPECT_EQ(view->sizeThatFits(CGSizeMake(500, 500)), CGSizeMake(30, 10));
    // Clearing the image must also clear the size remembered from it.
    view->setImage(nullptr);
    EXPECT_EQ(view->intrinsicContentSize(),
              CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric));
}

// Auto Layout solves in floating point: equal within a solver's rounding.
void expectSizeNear(CGSize got, CGSize want) {
    EXPECT_NEAR(got.width, want.width, 1e-6);
    EXPECT_NEAR(got.height, want.height, 1e-6);
}

TEST(UIImageViewTest, ANewImageResizesTheViewUnderAutoLayout) {
    Ref<UIView> container = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 200, 200));
    Ref<UIImageView> view = UIImageView::alloc()->initWithImage(pixelImage(20, 10));
    container->addSubview(view);
    // Otherwise the view's frame would be turned into constraints of its own, fixing the size this
    // test expects to change.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Only the position is constrained. Width and height are left to the intrinsic size, so the
    // image alone decides them. The view is already in the container, because constraints between
    // the two need a common ancestor.
    NSLayoutConstraint::activateConstraints({
        view->leadingAnchor()->constraintEqualToAnchor(container->leadingAnchor()),
        view->topAnchor()->constraintEqualToAnchor(container->topAnchor()),
    });
    container->layoutIfNeeded();
    expectSizeNear(view->frame().size, CGSizeMake(20, 10));
    view->setImage(pixelImage(50, 40));
    // This pass does work only if setting the image marked the layout as out of date; otherwise
    // the frame would stay 20x10.
    container->layoutIfNeeded();
    expectSizeNear(view->frame().size, CGSizeMake(50, 40));
}

// Walks through the rendering modes on one view. A symbol counts as a template by default and a
// pixel image does not, and an explicit mode overrides either default. With no image the answer is
// false.
TEST(UIImageViewTest, TemplateImagesAreDrawnWithTheTintColour) {
    Ref<UIImageView> view = UIImageView::alloc()->init();
    EXPECT_FALSE(view->drawsImageAsTemplate());
    view->setImage(UIImage::systemImageNamed("photo.fill.on.rectangle.fill"));
    EXPECT_TRUE(view->drawsImageAsTemplate());
    view->setTintColor(UIColor::whiteColor());
    EXPECT_EQ(view->tintColor(), UIColor::whiteColor());
    // The mode belongs to the image, so the view has to be given the new image returned here.
    view->setImage(view->image()->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal));
    EXPECT_FALSE(view->drawsImageAsTemplate());
    view->setImage(pixelImage(4, 4));
    EXPECT_FALSE(view->drawsImageAsTemplate());
    view->setImage(pixelImage(4, 4)->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate));
    EXPECT_TRUE(view->drawsImageAsTemplate());
}

} // namespace
