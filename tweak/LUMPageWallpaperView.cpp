/*
 * Both setImages and traitCollectionDidChange pick through imageForStyle, so the view shows one of
 * its two stored images, or none.
 */
#include "LUMPageWallpaperView.h"

#include <UIKit/UIImage.h>
#include <UIKit/UIWindow.h>

OBJC_IMPLEMENT(LUMPageWallpaperView)

UIImage* LUMPageWallpaperView::imageForStyle(UIUserInterfaceStyle style) const {
    return style == UIUserInterfaceStyleDark ? _dark.get() : _light.get();
}

void LUMPageWallpaperView::setImages(UIImage* light, UIImage* dark, UIUserInterfaceStyle style) {
    _light = light;
    _dark = dark;
    setImage(imageForStyle(style));
}

void LUMPageWallpaperView::traitCollectionDidChange(UITraitCollection* previous) {
    UIImageView::traitCollectionDidChange(previous);
    UIImage* wanted = imageForStyle(traitCollection()->userInterfaceStyle());
    // Other trait changes, or one photo serving both appearances, stop here without a fade.
    if (wanted == image()) return;
    if (!window()) {
        setImage(wanted);
        return;
    }
    // The block's own reference keeps the image alive if setImages replaces the fields.
    Ref<UIImage> target(wanted);
    UIView::transitionWithView_duration_options_animations_completion(
        this, kCrossFadeDuration, UIViewAnimationOptionTransitionCrossDissolve,
        [this, target] { setImage(target.get()); }, {});
}
