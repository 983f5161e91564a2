// UITraitCollection: the appearance a view or colour is seen in (light or dark, base or elevated,
// and the scale). Content presented over other content (a sheet) is elevated: the system's dark
// background colours lighten a step there, so a sheet stands out from what it covers.
//
// Immutable once made. `currentTraitCollection()` is per thread, as on the device: UIKit sets it
// to a view's traits while it sends that view traitCollectionDidChange:, and dynamic colours
// resolve against it when nothing else is given. A thread that never set it sees the main
// screen's traits (light, the screen's scale).
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <objc/NSObject.h>

#include <cstdint>

enum UIUserInterfaceStyle : int64_t {
    UIUserInterfaceStyleUnspecified = 0,
    UIUserInterfaceStyleLight = 1,
    UIUserInterfaceStyleDark = 2,
};

enum UIUserInterfaceLevel : int64_t {
    UIUserInterfaceLevelUnspecified = -1,
    UIUserInterfaceLevelBase = 0,
    UIUserInterfaceLevelElevated = 1,
};

class UITraitCollection : public NSObject {
    OBJC_CLASS(UITraitCollection, NSObject)

    // Unspecified style and a scale of 0 except where given.
    static Ref<UITraitCollection> traitCollectionWithUserInterfaceStyle(UIUserInterfaceStyle style);
    static Ref<UITraitCollection> traitCollectionWithDisplayScale(CGFloat scale);
    static Ref<UITraitCollection>
    traitCollectionWithUserInterfaceStyle_displayScale(UIUserInterfaceStyle style, CGFloat scale);
    static Ref<UITraitCollection>
    traitCollectionWithUserInterfaceStyle_userInterfaceLevel_displayScale(
        UIUserInterfaceStyle style, UIUserInterfaceLevel level, CGFloat scale);

    UIUserInterfaceStyle userInterfaceStyle() const { return _userInterfaceStyle; }
    UIUserInterfaceLevel userInterfaceLevel() const { return _userInterfaceLevel; }
    CGFloat displayScale() const { return _displayScale; }

    // Every trait equal; nil equals nothing.
    bool isEqual(const UITraitCollection* other) const;
    // True when a colour could resolve differently in the two collections (the style or the
    // level differs).
    bool hasDifferentColorAppearanceComparedToTraitCollection(const UITraitCollection* other) const;

    // Never nil: the collection set on this thread, else the main screen's.
    static UITraitCollection* currentTraitCollection();
    // nil restores the default. The collection is retained until replaced on this thread.
    static void setCurrentTraitCollection(UITraitCollection* traits);

    std::string description() const override;

private:
    UIUserInterfaceStyle _userInterfaceStyle = UIUserInterfaceStyleUnspecified;
    UIUserInterfaceLevel _userInterfaceLevel = UIUserInterfaceLevelUnspecified;
    CGFloat _displayScale = 0;
};
