/*
 * Makes trait collections, compares them and keeps a current one for each thread. The narrower
 * factories pass unspecified values down to the fullest one, which fills in the fields. Lookup of
 * the current collection falls back to the main screen's when the thread has none of its own.
 */
#include <UIKit/UITraitCollection.h>

#include <UIKit/UIScreen.h>

#include <cstdio>

OBJC_IMPLEMENT(UITraitCollection)

namespace {
// Being thread-local, a collection set on one thread does not affect how colours resolve on
// another.
thread_local Ref<UITraitCollection> tCurrent;
}

Ref<UITraitCollection>
UITraitCollection::traitCollectionWithUserInterfaceStyle(UIUserInterfaceStyle style) {
    return traitCollectionWithUserInterfaceStyle_displayScale(style, 0);
}

Ref<UITraitCollection> UITraitCollection::traitCollectionWithDisplayScale(CGFloat scale) {
    return traitCollectionWithUserInterfaceStyle_displayScale(UIUserInterfaceStyleUnspecified,
                                                              scale);
}

Ref<UITraitCollection>
UITraitCollection::traitCollectionWithUserInterfaceStyle_displayScale(UIUserInterfaceStyle style,
                                                                      CGFloat scale) {
    return traitCollectionWithUserInterfaceStyle_userInterfaceLevel_displayScale(
        style, UIUserInterfaceLevelUnspecified, scale);
}

Ref<UITraitCollection>
UITraitCollection::traitCollectionWithUserInterfaceStyle_userInterfaceLevel_displayScale(
    UIUserInterfaceStyle style, UIUserInterfaceLevel level, CGFloat scale) {
    Ref<UITraitCollection> traits = UITraitCollection::alloc()->init();
    // The fields are private without setters, and this is where they are filled in, before the
    // object is handed out.
    traits->_userInterfaceStyle = style;
    traits->_userInterfaceLevel = level;
    traits->_displayScale = scale;
    return traits;
}

bool UITraitCollection::isEqual(const UITraitCollection* other) const {
    return other && other->_userInterfaceStyle == _userInterfaceStyle &&
           other->_userInterfaceLevel == _userInterfaceLevel &&
           other->_displayScale == _displayScale;
}

// Scale is left out on purpose: Light at scale 2 and Light at scale 3 are not equal, yet this
// returns false for them. A null collection counts as unspecified in both style and level.
bool UITraitCollection::hasDifferentColorAppearanceComparedToTraitCollection(
    const UITraitCollection* other) const {
    if (!other)
        return _userInterfaceStyle != UIUserInterfaceStyleUnspecified ||
               _userInterfaceLevel != UIUserInterfaceLevelUnspecified;
    return other->_userInterfaceStyle != _userInterfaceStyle ||
           other->_userInterfaceLevel != _userInterfaceLevel;
}

UITraitCollection* UITraitCollection::currentTraitCollection() {
    // The pointer is borrowed: code that needs it after another setCurrentTraitCollection() on
    // this thread must hold its own Ref.
    if (tCurrent) return tCurrent.get();
    return UIScreen::mainScreen()->traitCollection();
}

void UITraitCollection::setCurrentTraitCollection(UITraitCollection* traits) {
    tCurrent = traits;
}

std::string UITraitCollection::description() const {
    // A value outside the named cases prints as Unspecified too.
    const char* style = _userInterfaceStyle == UIUserInterfaceStyleLight  ? "Light"
                        : _userInterfaceStyle == UIUserInterfaceStyleDark ? "Dark"
                                                                          : "Unspecified";
    const char* level = _userInterfaceLevel == UIUserInterfaceLevelBase       ? "Base"
                        : _userInterfaceLevel == UIUserInterfaceLevelElevated ? "Elevated"
                                                                              : "Unspecified";
    char buf[160];
    // The size limit makes snprintf cut off an overlong text instead of writing past the buffer.
    std::snprintf(buf, sizeof buf,
                  "<UITraitCollection: %p; UserInterfaceStyle = %s, UserInterfaceLevel = %s, "
                  "DisplayScale = %g>",
                  static_cast<const void*>(this), style, level, _displayScale);
    return buf;
}
