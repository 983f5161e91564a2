/*
 * Provides the process's one screen, described by a profile read from the environment, and derives
 * its bounds, pixel size and device kind from that profile.
 */
#include <UIKit/UIScreen.h>

#include <algorithm>
#include <cstdlib>

OBJC_IMPLEMENT(UIScreen)

UIScreen* UIScreen::mainScreen() {
    // Built on the first call and detached from its Ref, so it is never released; later changes to
    // the environment have no effect.
    static UIScreen* const screen = [] {
        Ref<UIScreen> s = UIScreen::alloc()->init();
        s->_profile = profileFromEnvironment();
        s->_traitCollection = UITraitCollection::traitCollectionWithUserInterfaceStyle_displayScale(
            UIUserInterfaceStyleLight, s->_profile.scale);
        return s.detach();
    }();
    return screen;
}

CGRect UIScreen::bounds() const {
    const CGSize s = _profile.size;
    // The profile keeps the portrait size: 390 x 844 is reported as 844 x 390 in landscape.
    return UIInterfaceOrientationIsLandscape(_orientation) ? CGRect{{0, 0}, {s.height, s.width}}
                                                           : CGRect{{0, 0}, s};
}

void UIScreen::setInterfaceOrientation(UIInterfaceOrientation orientation) {
    // Every orientation that is not landscape, upside down included, is stored as portrait.
    _orientation = UIInterfaceOrientationIsLandscape(orientation) ? orientation
                                                                  : UIInterfaceOrientationPortrait;
}

CGRect UIScreen::nativeBounds() const {
    return {{0, 0}, {_profile.size.width * _profile.scale, _profile.size.height * _profile.scale}};
}

UIUserInterfaceIdiom UIScreen::idiomOf(const UIScreenProfile& profile) {
    return std::min(profile.size.width, profile.size.height) >= kPadShortestSide
               ? UIUserInterfaceIdiomPad
               : UIUserInterfaceIdiomPhone;
}

bool UIScreen::hasHomeButton(const UIScreenProfile& profile) {
    return idiomOf(profile) == UIUserInterfaceIdiomPhone &&
           std::max(profile.size.width, profile.size.height) < 812;
}

UIScreenProfile UIScreen::profileFromEnvironment() {
    const char* value = std::getenv("LUM_SCREEN");
    if (!value) return {};
    // An unset or unparsable variable gives the default profile.
    return UIScreenProfile::parse(value).value_or(UIScreenProfile{});
}
