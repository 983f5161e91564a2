/*
 * Joins a temporary device root to a window on a manual clock, so that a test can plant files,
 * drive a screen and read back what was stored. A controller goes through show first; tap then
 * lays the window out again before it delivers a touch.
 */
#include "PrefsFixture.h"

#include <shared/LumioraContract.h>

#include <HostKit/TouchDelivery.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/PixelBuffer.h>
#include <QuartzCore/CAAnimationClock.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIViewController.h>

#include <cstdlib>

void PrefsFixture::SetUp() {
    // LUMWallpaperManager does not create this directory, so without it no pick would be stored.
    std::filesystem::create_directories(hostPath(lumiora::kWallpaperDirectory));
    ClockedWindowTest::SetUp();
}

std::filesystem::path PrefsFixture::hostPath(const std::string& devicePath) const {
    return root.host(devicePath);
}

std::vector<uint8_t> PrefsFixture::wallpaperBytes(const std::string& fileName) const {
    return root.readFile(std::string(lumiora::kWallpaperDirectory) + "/" + fileName)
        .value_or(std::vector<uint8_t>{});
}

Ref<UIImage> PrefsFixture::solidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    auto pixels = imageio::PixelBuffer::allocate({width, height});
    if (!pixels) return nullptr;
    // Opaque alpha in the top byte, then red, green and blue: (40, 90, 200) gives 0xff285ac8.
    pixels->fill(0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    return UIImage::imageWithPixels(
        std::make_shared<const imageio::PixelBuffer>(std::move(*pixels)));
}

void PrefsFixture::writeJpeg(const std::string& devicePath, int width, int height, uint8_t r,
                             uint8_t g, uint8_t b) const {
    auto pixels = imageio::PixelBuffer::allocate({width, height});
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(pixels);
    pixels->fill(0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    auto jpeg = imageio::JpegEncoder::encode(*pixels, 0.9);
    ASSERT_TRUE(jpeg);
    root.writeFile(devicePath, *jpeg);
}

UIView* PrefsFixture::tap(CGPoint point) {
    window->layoutIfNeeded();
    Ref<UIView> hit = TouchDelivery::tap(window, point);
    CAAnimationClock::tick();
    return hit.get();
}

UIView* PrefsFixture::tap(UIView* view) {
    window->layoutIfNeeded();
    const CGRect bounds = view->bounds();
    // A null target view means window coordinates, which the point overload expects.
    return tap(view->convertPoint_toView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)),
                                         nullptr));
}

void PrefsFixture::show(UIViewController* controller) {
    window->setRootViewController(controller);
    window->layoutIfNeeded();
}
