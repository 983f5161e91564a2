// UITraitCollection: the appearance a view or colour is seen in (light or dark, and the scale).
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

class UITraitCollection : public NSObject {
    OBJC_CLASS(UITraitCollection, NSObject)

    // Unspecified style and a scale of 0 except where given.
    static Ref<UITraitCollection> traitCollectionWithUserInterfaceStyle(UIUserInterfaceStyle style);
    static Ref<UITraitCollection> traitCollectionWithDisplayScale(CGFloat scale);
    static Ref<UITraitCollection>
    traitCollectionWithUserInterfaceStyle_displayScale(UIUserInterfaceStyle style, CGFloat scale);

    UIUserInterfaceStyle userInterfaceStyle() const { return _userInterfaceStyle; }
    CGFloat displayScale() const { return _displayScale; }

    // Both traits equal; nil equals nothing.
    bool isEqual(const UITraitCollection* other) const;
    // True when a colour could resolve differently in the two collections (the style differs).
    bool hasDifferentColorAppearanceComparedToTraitCollection(const UITraitCollection* other) const;

    // Never nil: the collection set on this thread, else the main screen's.
    static UITraitCollection* currentTraitCollection();
    // nil restores the default. The collection is retained until replaced on this thread.
    static void setCurrentTraitCollection(UITraitCollection* traits);

    std::string description() const override;

private:
    UIUserInterfaceStyle _userInterfaceStyle = UIUserInterfaceStyleUnspecified;
    CGFloat _displayScale = 0;
};
