// The framework's colours: UIColor class methods added by the framework's category on UIColor.
// C++ cannot add members to UIColor, so the category's class methods are the static members of
// ZVColours. Each gives a dynamic colour that follows the light or dark appearance.
#pragma once

#include <UIKit/UIColor.h>

struct ZVColours {
    static Ref<UIColor> primaryColour();        // screen background
    static Ref<UIColor> secondaryColour();      // cards on that background
    static Ref<UIColor> zentrovaAccentColour(); // the vivid accent
    static Ref<UIColor> enabledColour();        // "on"
    static Ref<UIColor> disabledColour();       // "off"
    static Ref<UIColor> enabledShadowColour();  // the glow around an "on" control
    static Ref<UIColor> disabledShadowColour();
    static Ref<UIColor> enabledBorderColour();
    static Ref<UIColor> disabledBorderColour();
};
