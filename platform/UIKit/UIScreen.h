// UIScreen: the device's display, its size in points and its scale.
//
// The main screen's profile is read once, on first use, from the environment variable
// LUM_SCREEN ("WxH@S", e.g. "375.5x812@2", as UIScreenProfile::parse reads it); without it, or
// with a value that does not parse, it is 390 x 844 points at 3x. Any thread may ask; the answer
// never changes.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <UIKit/UIScreenProfile.h>
#include <UIKit/UITraitCollection.h>
#include <objc/NSObject.h>

class UIScreen : public NSObject {
    OBJC_CLASS(UIScreen, NSObject)

    // Never nil; lives until the process ends.
    static UIScreen* mainScreen();

    // In points, at the origin.
    CGRect bounds() const { return {{0, 0}, _profile.size}; }
    CGFloat scale() const { return _profile.scale; }
    CGFloat nativeScale() const { return _profile.scale; }
    // In pixels.
    CGRect nativeBounds() const;
    // Light, at the screen's scale.
    UITraitCollection* traitCollection() const { return _traitCollection.get(); }

    // The profile LUM_SCREEN names now, or the default one.
    static UIScreenProfile profileFromEnvironment();

private:
    UIScreenProfile _profile;
    Ref<UITraitCollection> _traitCollection;
};
