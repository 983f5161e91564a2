// A fresh device root per test with the wallpaper directory in it, a visible window on the
// manual clock (ClockedWindowTest), taps as the host delivers them, and helpers to read what the
// pane wrote.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <objc/Ref.h>
#include <testing/ClockedWindowTest.h>
#include <testing/TemporaryDeviceRoot.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class UIImage;
class UIView;
class UIViewController;

class PrefsFixture : public testsupport::ClockedWindowTest {
protected:
    void SetUp() override;

    // The host path of a device path inside this test's root.
    std::filesystem::path hostPath(const std::string& devicePath) const;
    // The bytes of a file under the wallpaper directory, empty when it is missing.
    std::vector<uint8_t> wallpaperBytes(const std::string& fileName) const;
    // An image of one colour, made in code.
    static Ref<UIImage> solidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b);
    // Writes a JPEG of one colour to a device path (under any name).
    void writeJpeg(const std::string& devicePath, int width, int height, uint8_t r, uint8_t g,
                   uint8_t b) const;

    // A tap at a window point, delivered as the host delivers one, then the animations due now;
    // the view hit, or nil. The clock does not move.
    UIView* tap(CGPoint point);
    // A tap at the centre of `view`.
    UIView* tap(UIView* view);
    // `controller` as the window's root, laid out.
    void show(UIViewController* controller);

    testsupport::TemporaryDeviceRoot root{"lumprefs"};
};
