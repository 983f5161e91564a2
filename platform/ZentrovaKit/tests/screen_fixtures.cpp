/*
 * Registers the sample controllers' actions with the Objective-C runtime and supplies the helpers
 * that show, search and tap their screens. Actions arrive by selector name, so a C++ method is
 * reachable only once objcMethods has added it to its class. A test usually fills a controller,
 * passes it to showInWindow, then finds labels or taps views in the window it gets back. The
 * sample images are computed in code, so no image files are needed.
 */
#include "screen_fixtures.h"

#include <HostKit/TouchDelivery.h>
#include <ImageIO/PixelBuffer.h>
#include <objc/message.h>

#include <memory>

OBJC_IMPLEMENT_WITH_METHODS(SampleHomeViewController)
OBJC_IMPLEMENT(SilentSampleHomeViewController)
OBJC_IMPLEMENT_WITH_METHODS(SampleListViewController)

void SampleListViewController::objcMethods(Class cls) {
    // The string is the selector a sender uses, and it must match exactly, for instance the
    // header's SELECTOR("dismissVC").
    objc::addMethod<&SampleListViewController::dismissVC>(cls, "dismissVC");
    objc::addMethod<&SampleListViewController::applyChanges>(cls, "applyChanges");
}

void SampleHomeViewController::objcMethods(Class cls) {
    objc::addMethod<&SampleHomeViewController::presentTutorialVC>(cls, "presentTutorialVC");
    objc::addMethod<&SampleHomeViewController::pushPrefsVC>(cls, "pushPrefsVC");
}

namespace zvtest {

Ref<UIWindow> showInWindow(UIViewController* controller) {
    Ref<UIWindow> window = UIWindow::alloc()->init();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    // Lays out at once, so callers can measure frames or tap straight away. They must keep the
    // returned reference for as long as they use the window.
    window->layoutIfNeeded();
    return window;
}

UILabel* findLabel(UIView* root, const std::string& text) {
    if (!root) return nullptr;
    // Checks a view before its subviews, depth first, so the outermost match wins. Hidden labels
    // are not skipped.
    if (auto* label = dynamic_cast<UILabel*>(root); label && label->text() == text) return label;
    for (const Ref<UIView>& sub : root->subviews())
        if (UILabel* found = findLabel(sub.get(), text)) return found;
    return nullptr;
}

UIView* tapCentre(UIWindow* window, UIView* view) {
    // Bounds rather than frame, since the conversion starts from the view's own coordinates. The
    // origin is added because a scrolled view's bounds do not start at zero.
    const CGRect b = view->bounds();
    const CGPoint centre = view->convertPoint_toView(
        CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2), window);
    return TouchDelivery::tap(window, centre).get();
}

namespace {

Ref<UIImage> gradientImage(int width, int height, uint32_t from, uint32_t to) {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({width, height});
    if (!pixels) return nullptr;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Runs along the diagonal from 0 at the top left to 1 at the bottom right: for 120 by
            // 120 the last pixel gives 238 / 238. The two sizes must add up to more than 2, or the
            // divisor is zero.
            const double t = double(x + y) / double(width + height - 2);
            uint32_t argb = 0xFF000000u;
            for (int shift : {16, 8, 0}) {
                const double a = from >> shift & 0xFF, b = to >> shift & 0xFF;
                // Blends each channel by itself, and the 0.5 rounds to nearest. The cover's red
                // goes from 43 to 240, so halfway it is 43 + 98.5 + 0.5 = 142.
                argb |= uint32_t(a + (b - a) * t + 0.5) << shift;
            }
            pixels->setPixel(x, y, argb);
        }
    }
    return UIImage::imageWithPixels(
        std::make_shared<const imageio::PixelBuffer>(std::move(*pixels)));
}

} // namespace

Ref<ZVPrefsConfig> sampleConfig(bool withImages) {
    Ref<ZVPrefsConfig> config = ZVPrefsConfig::alloc()->init();
    if (withImages) {
        config->setHeroCover(gradientImage(360, 240, 0x2B5876, 0xF0A35E).get());
        config->setHeroIcon(gradientImage(120, 120, 0x8E2DE2, 0x4A00E0).get());
    }
    config->setTweakName("Sample");
    config->setTweakVersion("v0.1");
    config->setIsCategoriesAvailable(false);
    config->setSinglePrefsClassName("");
    config->setIsTutorialVideoAvailable(false);
    return config;
}

} // namespace zvtest
