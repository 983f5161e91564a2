// Small scenes compared with images the renderer made once and a person checked by eye. Each is
// 60 x 60 points at 2x (120 x 120 pixels); differences in anti-aliasing and font rasterising are
// tolerated, not changes of shape, place or colour.
#include <render/Renderer.h>

#include "RenderFixtures.h"

#include <QuartzCore/CALayer.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>

#include <gtest/gtest.h>

namespace {

using namespace render::test;

constexpr double kScale = 2;

// The ground is an opaque light grey, not white, so that white borders, cards and label
// backgrounds still stand out in the golden images.
Ref<UIView> canvas() {
    return makeView({{0, 0}, {60, 60}}, rgb(242, 242, 247));
}

// The assertion ends this helper alone, not the test that called it, so the scenes call it last,
// when nothing after it depends on the render.
void expectScene(UIView* root, const std::string& name) {
    std::string error;
    std::optional<imageio::PixelBuffer> pixels = render::Renderer::renderView(root, kScale, &error);
    ASSERT_TRUE(pixels) << error;
    expectMatchesGolden(*pixels, RENDER_GOLDEN_DIR, name);
}

TEST(GoldenTest, CircleWithBorderAndShadow) {
    Ref<UIView> root = canvas();
    Ref<UIView> circle = makeView({{12, 10}, {36, 36}}, rgb(0, 122, 255));
    // Half of the 36-point side, which makes the rounded square a full circle.
    circle->layer()->setCornerRadius(18);
    circle->layer()->setBorderWidth(3);
    circle->layer()->setBorderColor(CGColorMake(1, 1, 1, 1));
    circle->layer()->setShadowOpacity(0.5);
    // The circle ends at y = 46 and its shape moved by 4 ends at 50, which leaves 10 points of
    // canvas for the blur to fade in.
    circle->layer()->setShadowOffset({0, 4});
    circle->layer()->setShadowRadius(4);
    root->addSubview(circle.get());
    expectScene(root.get(), "circle_border_shadow");
}

// A landscape photo-like image (3:2, four coloured quadrants) in two portrait views: aspect fit
// letterboxes it above and below, aspect fill crops its sides.
TEST(GoldenTest, AspectFillAgainstAspectFit) {
    const imageio::PixelBuffer quadrants = makePixels(90, 60, [](int x, int y) {
        const bool right = x >= 45, bottom = y >= 30;
        return bottom ? (right ? rgb(255, 204, 0) : rgb(52, 199, 89))
                      : (right ? rgb(0, 122, 255) : rgb(255, 59, 48));
    });
    Ref<UIImage> image = imageOfBytes(jpegOf(quadrants));
    Ref<UIView> root = canvas();
    const UIViewContentMode modes[2] = {UIViewContentModeScaleAspectFit,
                                        UIViewContentModeScaleAspectFill};
    for (int i = 0; i < 2; ++i) {
        // The two views span x = 6 to 28 and 32 to 54, with 4 points between them. In 22 x 48 the
        // image fits at 22 x 14.7, leaving bars of about 16.7 above and below, and fills at 72 x
        // 48, losing 25 points on each side.
        Ref<UIImageView> view = UIImageView::alloc()->initWithFrame({{6.0 + 26 * i, 6}, {22, 48}});
        view->setImage(image.get());
        view->setContentMode(modes[i]);
        // Without the clip the filling image, 72 points wide, would run over the view beside it.
        view->setClipsToBounds(true);
        // Shows in the bars that aspect fit leaves, so the golden image records where the picture
        // ends.
        view->setBackgroundColor(colour(rgb(60, 60, 67)).get());
        root->addSubview(view.get());
    }
    expectScene(root.get(), "fit_against_fill");
}

TEST(GoldenTest, TintedSymbol) {
    Ref<UIView> root = canvas();
    Ref<UIImageView> view = UIImageView::alloc()->initWithFrame({{10, 10}, {40, 40}});
    view->setImage(UIImage::systemImageNamed("power").get());
    view->setContentMode(UIViewContentModeScaleAspectFit);
    view->setTintColor(colour(rgb(255, 59, 48)).get());
    root->addSubview(view.get());
    expectScene(root.get(), "tinted_symbol");
}

TEST(GoldenTest, CentredLabel) {
    Ref<UIView> root = canvas();
    Ref<UILabel> label = UILabel::alloc()->initWithFrame({{4, 20}, {52, 20}});
    label->setText("Page 2");
    label->setFont(UIFont::systemFontOfSize_weight(12, UIFontWeightSemibold).get());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setBackgroundColor(UIColor::whiteColor());
    root->addSubview(label.get());
    expectScene(root.get(), "centred_label");
}

TEST(GoldenTest, ContinuousRoundedCard) {
    Ref<UIView> root = canvas();
    Ref<UIView> card = makeView({{8, 12}, {44, 36}}, kWhite);
    card->layer()->setCornerRadius(12);
    card->layer()->setCornerCurve(kCACornerCurveContinuous);
    card->layer()->setBorderWidth(1);
    card->layer()->setBorderColor(CGColorMake(0.78, 0.78, 0.8, 1));
    // As wide as the card and square at its corners, so the card's clip has to cut it along the
    // continuous curve.
    Ref<UIView> band = makeView({{0, 0}, {44, 12}}, rgb(88, 86, 214));
    card->addSubview(band.get());
    card->setClipsToBounds(true);
    root->addSubview(card.get());
    expectScene(root.get(), "continuous_card");
}

} // namespace
