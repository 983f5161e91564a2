// The dump's JSON shape, checked against a small tree built by hand.
#include <testing/TemporaryDeviceRoot.h>

#include <Foundation/NSData.h>
#include <Foundation/NSFileManager.h>
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/ViewDump.h>
#include <ImageIO/PixelBuffer.h>
#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIWindow.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using testsupport::TemporaryDeviceRoot;

namespace {

using nlohmann::json;

// A 6 x 4 JPEG written to `path` on the device.
void writeJpeg(const std::string& path) {
    // ASSERT_ macros in this helper return from the helper alone, so a failure here is recorded
    // but the calling test runs on. That is why the test asserts again that its image loaded.
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({6, 4});
    ASSERT_TRUE(pixels);
    // An opaque single colour. The dump reports the image's size and path and not its pixels, so
    // lossy JPEG compression cannot upset a test.
    pixels->fill(0xFF3366CC);
    Ref<UIImage> image =
        UIImage::imageWithPixels(std::make_shared<const imageio::PixelBuffer>(std::move(*pixels)));
    Ref<NSData> jpeg = UIImageJPEGRepresentation(image, 0.8);
    ASSERT_TRUE(jpeg);
    // The directory has to exist before the write below, which goes straight into it.
    ASSERT_TRUE(NSFileManager::defaultManager()
                    ->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
                        "/var/mobile", true, nullptr, nullptr));
    ASSERT_TRUE(jpeg->writeToFile_atomically(path, true));
}

// Sorted, as nlohmann's object keeps them.
const std::vector<std::string> kNodeKeys = {"accessibilityLabel",
                                            "alpha",
                                            "backgroundColor",
                                            "borderColor",
                                            "class",
                                            "cornerRadius",
                                            "frame",
                                            "hidden",
                                            "image",
                                            "scroll",
                                            "shadowColor",
                                            "subviews",
                                            "text",
                                            "transform",
                                            "userInteractionEnabled",
                                            "window"};

// Compares the node's whole key list with kNodeKeys, so a missing key fails as surely as an extra
// one, then recurses into the subviews. A field that does not apply to a view must therefore be
// present as null, not left out. The order matches because items() walks an object's keys sorted.
void expectNodeShape(const json& node) {
    ASSERT_TRUE(node.is_object());
    std::vector<std::string> keys;
    for (const auto& [key, value] : node.items())
        keys.push_back(key);
    EXPECT_EQ(keys, kNodeKeys);
    EXPECT_EQ(node["frame"].size(), 4u);
    for (const json& child : node["subviews"])
        expectNodeShape(child);
}

// Builds window > scroll > (empty, photo > (label, nilText)) and checks each level of the dump
// against it. The frames are chosen so that a view's frame and its place in the window differ
// wherever the scroll offset matters.
TEST(ViewDump, WritesEveryViewWithItsKindSpecificFields) {
    // Comes before the first use of a device path and stays in scope to the end of the test.
    TemporaryDeviceRoot root;
    writeJpeg("/var/mobile/photo.jpg");

    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 320, 480));
    Ref<UIScrollView> scroll = UIScrollView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 480));
    // Three pages of 320. The offset set below shows the second one, where the photo lies.
    scroll->setContentSize(CGSizeMake(960, 480));
    scroll->setPagingEnabled(true);
    scroll->setContentOffset(CGPointMake(320, 0));
    window->addSubview(scroll);

    Ref<UIImageView> photo = UIImageView::alloc()->initWithFrame(CGRectMake(320, 0, 320, 480));
    photo->setImage(UIImage::imageWithContentsOfFile("/var/mobile/photo.jpg"));
    // Stops the test here if the JPEG was not written or does not load, since the image checks
    // further down would mean nothing.
    ASSERT_TRUE(photo->image());
    scroll->addSubview(photo);
    Ref<UIImageView> empty = UIImageView::alloc()->initWithFrame(CGRectMake(1, 2, 3, 4));
    // Added after the photo but inserted at index 0, so the dump must follow the order of the
    // subviews and not the order in which they were added.
    scroll->insertSubview_atIndex(empty, 0);

    // The fractional x shows that frames are written without rounding to whole points.
    Ref<UILabel> label = UILabel::alloc()->initWithFrame(CGRectMake(10.5, 20, 100, 16));
    label->setText(std::string("Calendar"));
    label->setAlpha(0.5);
    photo->addSubview(label);
    // Never given a text and hidden as well: the dump must still list it, with a null text.
    Ref<UILabel> nilText = UILabel::alloc()->initWithFrame(CGRectZero);
    nilText->setHidden(true);
    photo->addSubview(nilText);

    const json tree = ViewDump::dump(window);
    expectNodeShape(tree);

    EXPECT_EQ(tree["class"], "UIWindow");
    // nlohmann compares numbers by value across integer and floating types, so these integer
    // literals match coordinates stored as doubles.
    EXPECT_EQ(tree["frame"], json({0, 0, 320, 480}));
    ASSERT_EQ(tree["subviews"].size(), 1u);

    const json& s = tree["subviews"][0];
    EXPECT_EQ(s["class"], "UIScrollView");
    EXPECT_EQ(
        s["scroll"],
        (json{{"contentOffset", {320, 0}}, {"contentSize", {960, 480}}, {"pagingEnabled", true}}));
    // Fields belonging to other kinds of view are null on a scroll view, though expectNodeShape
    // has already required their keys.
    EXPECT_TRUE(s["image"].is_null());
    EXPECT_TRUE(s["text"].is_null());

    // Back to front; frames in the scroll view's content, not shifted by its offset.
    ASSERT_EQ(s["subviews"].size(), 2u);
    EXPECT_EQ(s["subviews"][0]["frame"], json({1, 2, 3, 4}));
    EXPECT_TRUE(s["subviews"][0]["image"].is_null()) << "an image view without an image";
    const json& p = s["subviews"][1];
    EXPECT_EQ(p["class"], "UIImageView");
    EXPECT_EQ(p["frame"], json({320, 0, 320, 480}));
    // 6 and 4 are the pixel size writeJpeg allocated, not the 320 x 480 points of the view. The
    // path is the one given to imageWithContentsOfFile.
    EXPECT_EQ(p["image"],
              (json{{"path", "/var/mobile/photo.jpg"}, {"pixelWidth", 6}, {"pixelHeight", 4}}));
    EXPECT_TRUE(p["scroll"].is_null());

    ASSERT_EQ(p["subviews"].size(), 2u);
    const json& l = p["subviews"][0];
    EXPECT_EQ(l["class"], "UILabel");
    EXPECT_EQ(l["text"], "Calendar");
    EXPECT_EQ(l["alpha"], 0.5);
    EXPECT_EQ(l["hidden"], false);
    EXPECT_EQ(l["frame"], json({10.5, 20, 100, 16}));
    // The scroll view's offset brings the second page's label to the window's left edge.
    EXPECT_EQ(l["window"], json({10.5, 20, 100, 16}));
    // Content x 320 less the scroll offset of 320 gives 0, while the photo's own frame above keeps
    // 320. For the label the same sum is 10.5 + 320 - 320 = 10.5.
    EXPECT_EQ(p["window"], json({0, 0, 320, 480}));
    EXPECT_TRUE(p["subviews"][1]["text"].is_null());
    EXPECT_EQ(p["subviews"][1]["hidden"], true);
}

// Dumps one view three times over: untouched, with every drawn property set, and during and after
// an animation.
TEST(ViewDump, ColoursLayersAndTransformsAsDrawn) {
    // With manual time the clock moves only through CAMediaTimeAdvance, so the animation can be
    // caught at a chosen moment. The last line of the test switches it back, as the setting is
    // global and would carry over to later tests.
    CAMediaTimeSetManual(true);
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 320, 480));
    Ref<UIView> plate = UIView::alloc()->initWithFrame(CGRectMake(10, 10, 100, 50));
    window->addSubview(plate);

    json node = ViewDump::node(plate);
    EXPECT_TRUE(node["backgroundColor"].is_null());
    EXPECT_TRUE(node["borderColor"].is_null()) << "no border drawn at width 0";
    EXPECT_TRUE(node["shadowColor"].is_null()) << "no shadow drawn at opacity 0";
    EXPECT_TRUE(node["accessibilityLabel"].is_null());
    EXPECT_EQ(node["userInteractionEnabled"], true);
    // The order is a, b, c, d, tx, ty, here the identity.
    EXPECT_EQ(node["transform"], json({1, 0, 0, 1, 0, 0}));

    // A dynamic colour resolves for the view's own style.
    plate->setBackgroundColor(UIColor::colorWithDynamicProvider([](UITraitCollection* traits) {
        // The two branches differ in both hue and alpha, so the dumped string shows which style
        // the colour was resolved for.
        return traits->userInterfaceStyle() == UIUserInterfaceStyleDark
                   ? UIColor::colorWithRed_green_blue_alpha(1, 0, 0, 0.5)
                   : UIColor::colorWithRed_green_blue_alpha(0, 0, 1, 1);
    }));
    // Set after the background colour, so a colour resolved once at assignment for another style
    // would not pass.
    plate->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    plate->layer()->setCornerRadius(12);
    plate->layer()->setBorderWidth(1);
    plate->layer()->setBorderColor(CGColorMake(0, 1, 0, 1));
    // Any opacity above 0 makes the shadow count as drawn and its colour appear in the dump.
    plate->layer()->setShadowOpacity(0.3f);
    plate->setAccessibilityLabel(std::string("Plate"));
    plate->setUserInteractionEnabled(false);
    node = ViewDump::node(plate);
    // The format is #RRGGBBAA. Alpha 0.5 is 127.5 of 255, rounded to 128, which is 80 in hex.
    EXPECT_EQ(node["backgroundColor"], "#FF000080");
    EXPECT_EQ(node["borderColor"], "#00FF00FF");
    // The shadow colour was never set, so this is the layer's default opaque black. The 0.3
    // opacity is not folded into the alpha, which stays FF.
    EXPECT_EQ(node["shadowColor"], "#000000FF");
    EXPECT_EQ(node["cornerRadius"], 12);
    EXPECT_EQ(node["accessibilityLabel"], "Plate");
    EXPECT_EQ(node["userInteractionEnabled"], false);

    // Half-way through an animated scale the dump shows what is drawn, not the end value.
    UIView::animateWithDuration_animations(
        1, [&] { plate->setTransform(CGAffineTransformMakeScale(3, 3)); });
    // Half of the one-second animation.
    CAMediaTimeAdvance(0.5);
    const json t = ViewDump::node(plate)["transform"];
    ASSERT_EQ(t.size(), 6u);
    // Strictly between the start and end scale, with no exact figure, so the check does not depend
    // on the timing curve.
    EXPECT_GT(t[0].get<double>(), 1);
    EXPECT_LT(t[0].get<double>(), 3);
    // Brings the total to 1.5 s, past the end of the animation. After the tick the transform must
    // be exactly the final one.
    CAMediaTimeAdvance(1);
    CAAnimationClock::tick();
    EXPECT_EQ(ViewDump::node(plate)["transform"], json({3, 0, 0, 3, 0, 0}));
    CAMediaTimeSetManual(false);
}

// The image object is present with its pixel size and only its path is null, unlike an image view
// without an image, whose whole image field is null. Also checks that dumping no view at all gives
// JSON null.
TEST(ViewDump, AnImageMadeInCodeHasNoPath) {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({3, 2});
    ASSERT_TRUE(pixels);
    pixels->fill(0xFF000000);
    Ref<UIImageView> view = UIImageView::alloc()->initWithImage(
        UIImage::imageWithPixels(std::make_shared<const imageio::PixelBuffer>(std::move(*pixels))));
    EXPECT_EQ(ViewDump::node(view)["image"],
              (json{{"path", nullptr}, {"pixelWidth", 3}, {"pixelHeight", 2}}));
    EXPECT_TRUE(ViewDump::dump(nullptr).is_null());
}

// Sends the command as a line of JSON text and compares the answer with a direct dump of the same
// window. The shape itself is covered by the tests above, so equality is enough here.
TEST(ViewDump, TheDumpCommandAnswersTheWindowsTree) {
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 50, 60));
    window->addSubview(UILabel::alloc()->initWithFrame(CGRectMake(1, 1, 10, 10)));
    HostRunLoop loop(window);
    ControlChannel channel(loop);
    const json answer = channel.handleLine(R"({"cmd":"dump"})");
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["tree"], ViewDump::dump(window));
}

} // namespace
