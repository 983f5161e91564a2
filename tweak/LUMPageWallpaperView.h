// LUMPageWallpaperView: the image view the layering lays behind one page. It holds the page's
// photo for each appearance and shows the one of its traits: in light, the page's photo (else the
// fallback); in dark, the page's dark photo, else its photo, else the fallback's dark photo, else
// the fallback. When the appearance changes while it is on screen (in a window) the image
// cross-fades over kCrossFadeDuration of the clock; off screen it changes at once. Main thread.
#pragma once

#include <UIKit/UIImageView.h>
#include <objc/Ref.h>

class LUMPageWallpaperView : public UIImageView {
    OBJC_CLASS(LUMPageWallpaperView, UIImageView)

    static constexpr double kCrossFadeDuration = 0.3;

    // The image each appearance shows (nil: none), then the one of `style` at once.
    void setImages(UIImage* light, UIImage* dark, UIUserInterfaceStyle style);
    UIImage* lightImage() const { return _light.get(); }
    UIImage* darkImage() const { return _dark.get(); }

    void traitCollectionDidChange(UITraitCollection* previousTraitCollection) override;

private:
    UIImage* imageForStyle(UIUserInterfaceStyle style) const;

    Ref<UIImage> _light;
    Ref<UIImage> _dark;
};
