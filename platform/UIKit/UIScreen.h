// UIScreen: the device's display, its size in points and its scale.
//
// The main screen's profile is read once, on first use, from the environment variable
// LUM_SCREEN ("WxH@S", e.g. "375.5x812@2", as UIScreenProfile::parse reads it); without it, or
// with a value that does not parse, it is 390 x 844 points at 3x. The screen starts in portrait;
// turned to a landscape orientation (setInterfaceOrientation) its bounds are the profile's size
// with the sides swapped, which every window laid out afterwards follows. Main thread only for
// turning; the profile never changes.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <UIKit/UIScreenProfile.h>
#include <UIKit/UITraitCollection.h>
#include <objc/NSObject.h>

// Which way up the interface is shown: the home button (or the bottom edge) below, left of, or
// right of it.
enum UIInterfaceOrientation : int64_t {
    UIInterfaceOrientationUnknown = 0,
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationLandscapeRight = 3,
    UIInterfaceOrientationLandscapeLeft = 4,
};

inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientationLandscapeLeft ||
           orientation == UIInterfaceOrientationLandscapeRight;
}

// The kind of device the screen belongs to.
enum UIUserInterfaceIdiom : int64_t {
    UIUserInterfaceIdiomPhone = 0,
    UIUserInterfaceIdiomPad = 1,
};

class UIScreen : public NSObject {
    OBJC_CLASS(UIScreen, NSObject)

    // Never nil; lives until the process ends.
    static UIScreen* mainScreen();

    // In points, at the origin.
    CGRect bounds() const;
    UIInterfaceOrientation interfaceOrientation() const { return _orientation; }
    // Unknown counts as portrait.
    void setInterfaceOrientation(UIInterfaceOrientation orientation);
    CGFloat scale() const { return _profile.scale; }
    // The profile the screen was made with: its size is the portrait one.
    const UIScreenProfile& profile() const { return _profile; }
    CGFloat nativeScale() const { return _profile.scale; }
    // In pixels.
    CGRect nativeBounds() const;
    // Light, at the screen's scale.
    UITraitCollection* traitCollection() const { return _traitCollection.get(); }

    // A tablet when the profile's shorter side is at least kPadShortestSide points, else a phone.
    static constexpr CGFloat kPadShortestSide = 700;
    UIUserInterfaceIdiom userInterfaceIdiom() const { return idiomOf(_profile); }
    // The phones whose longer side is under 812 points have a home button; every other device
    // goes home with a swipe up from the bottom edge, over a home indicator.
    bool hasHomeButton() const { return hasHomeButton(_profile); }
    static UIUserInterfaceIdiom idiomOf(const UIScreenProfile& profile);
    static bool hasHomeButton(const UIScreenProfile& profile);

    // The profile LUM_SCREEN names now, or the default one.
    static UIScreenProfile profileFromEnvironment();

private:
    UIScreenProfile _profile;
    UIInterfaceOrientation _orientation = UIInterfaceOrientationPortrait;
    Ref<UITraitCollection> _traitCollection;
};
