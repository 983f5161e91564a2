#include "LUMPageWallpaperView.h"
#include "Tweak.h"

#include <SpringBoard/SpringBoard.h>
#include <shared/LumioraContract.h>

#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/PropertyList.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UIScreen.h>
#include <ZentrovaKit/ZVPrefsManager.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lumiora {

namespace {

// Marks the wallpaper views this library laid, so that the next appearance can find them.
const char kWallpaperViewMark = 0;

UIView* asView(id object) {
    return object && object->isKindOfClass(UIView::objcClass()) ? static_cast<UIView*>(object)
                                                                : nullptr;
}

// viewWillAppear: runs on every return to the home screen. Each call replaces the set laid by
// the call before, in place, so the scroll view holds one wallpaper view per recorded page
// however often the home screen appears, instead of one more screen-sized image per page each
// time.
void removeEarlierWallpapers(UIView* scrollView) {
    if (!scrollView) return;
    std::vector<Ref<UIView>> earlier;
    for (const Ref<UIView>& subview : scrollView->subviews())
        if (objc_getAssociatedObject(subview, &kWallpaperViewMark)) earlier.push_back(subview);
    for (const Ref<UIView>& view : earlier)
        view->removeFromSuperview();
}

void markAsWallpaper(UIView* view) {
    objc_setAssociatedObject(view, &kWallpaperViewMark, NSNumber::numberWithBool(true),
                             OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

} // namespace

int32_t advancePosition(int32_t position, double width) {
    const double next = width + static_cast<double>(position);
    if (std::isnan(next)) return 0;
    if (next >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (next <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(next); // toward zero
}

void layWallpapers(id controller) {
    const auto pages = static_cast<int32_t>(
        ZVPrefsManager::sharedInstance()->intForKey_ID(kTotalPagesKey, kPrefsDomain));

    const PropertyList names = pageNames(std::min(pages, kMaxPages));
    ZVPrefsManager::sharedInstance()->setObject_forKey_ID(names, kImageArrayKey, kPrefsDomain);

    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat width = CGRectGetWidth(screen);
    const CGFloat height = CGRectGetHeight(screen);

    removeEarlierWallpapers(asView(SpringBoard::scrollView(SpringBoard::contentView(controller))));

    // A file that is missing or no image counts as none, as containsImage: decides.
    const auto load = [controller](const std::string& name) -> Ref<UIImage> {
        Ref<UIImage> image = UIImage::imageWithContentsOfFile(wallpaperPath(name));
        if (!objc_msgSend<bool>(controller, SELECTOR("containsImage:"), image.get()))
            return nullptr;
        return image;
    };
    const Ref<UIImage> fallback = UIImage::imageWithContentsOfFile(fallbackWallpaperPath());
    Ref<UIImage> fallbackDark = load(darkWallpaperName(kFallbackWallpaperName));
    if (!fallbackDark) fallbackDark = fallback;
    // The appearance the views will see once in the scroll view.
    UIView* holder = asView(SpringBoard::scrollView(SpringBoard::contentView(controller)));
    const UIUserInterfaceStyle style =
        holder ? holder->traitCollection()->userInterfaceStyle() : UIUserInterfaceStyleLight;

    int32_t position = 0;
    for (const PropertyList& name : *names.arrayValue()) {
        Ref<LUMPageWallpaperView> view = LUMPageWallpaperView::alloc();
        view->initWithFrame(CGRectMake(static_cast<double>(position), 0, width, height));
        Ref<UIImage> light = load(*name.stringValue());
        Ref<UIImage> dark = load(darkWallpaperName(*name.stringValue()));
        if (!dark) dark = light ? light : fallbackDark;
        if (!light) light = fallback;
        view->setImages(light, dark, style);
        view->setContentMode(UIViewContentModeScaleAspectFill);
        view->setClipsToBounds(true);
        view->setUserInteractionEnabled(true);

        // Asked anew for each page; without either, this page's view is discarded.
        if (UIView* scrollView =
                asView(SpringBoard::scrollView(SpringBoard::contentView(controller)))) {
            markAsWallpaper(view);
            scrollView->insertSubview_atIndex(view, 0);
        }

        position = advancePosition(position, width);
    }
}

void viewWillAppearHook(id self, SEL _cmd, bool animated) {
    previousViewWillAppear(self, _cmd, animated);
    layWallpapers(self);
}

void layWallpapersAgainIfStale(id rootFolderView, int64_t pageCount) {
    if (!tweakEnabled || !previousViewWillAppear) return;
    UIView* view = asView(rootFolderView);
    if (!view) return;
    // The root folder view's next responder is its controller, which lays the wallpapers.
    UIResponder* controller = view->nextResponder();
    Class controllerClass = objc_getClass(SpringBoard::SBRootFolderController::className);
    if (!controller || !controllerClass || !controller->isKindOfClass(controllerClass)) return;
    UIView* scrollView = asView(SpringBoard::scrollView(rootFolderView));
    if (!scrollView) return;

    const CGFloat width = CGRectGetWidth(UIScreen::mainScreen()->bounds());
    const CGFloat height = CGRectGetHeight(UIScreen::mainScreen()->bounds());
    int64_t laid = 0;
    bool sized = true;
    for (const Ref<UIView>& subview : scrollView->subviews()) {
        if (!objc_getAssociatedObject(subview, &kWallpaperViewMark)) continue;
        ++laid;
        sized = sized && subview->frame().size == CGSizeMake(width, height);
    }
    // None laid yet: the first appearance lays them.
    if (laid == 0) return;
    const int64_t expected = std::clamp<int64_t>(pageCount, 0, kMaxPages);
    if (laid == expected && sized) return;
    layWallpapers(controller);
}

} // namespace lumiora
