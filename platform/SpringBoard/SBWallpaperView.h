// SBWallpaperView: the system wallpaper, behind everything else on the home screen. Its image is
// painted in code when first drawn: a deep diagonal gradient with two soft glows, so that icons
// read on it and a screenshot shows where a page has no wallpaper of its own.
#pragma once

#include <UIKit/UIImageView.h>

class SBWallpaperView : public UIImageView {
    OBJC_CLASS(SBWallpaperView, UIImageView)

    // A view filling `frame` with the system wallpaper, painted at `scale` pixels per point.
    static Ref<SBWallpaperView> wallpaperWithFrame(CGRect frame, double scale);
};
