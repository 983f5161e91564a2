#include <ZentrovaKit/ZVColours.h>

#include <UIKit/UITraitCollection.h>

namespace {

struct RGBA {
    double r, g, b, a;
};

// A colour that follows the appearance: `light` in light mode, `dark` in dark mode.
Ref<UIColor> dynamic(RGBA light, RGBA dark) {
    return UIColor::colorWithDynamicProvider([light, dark](UITraitCollection* traits) {
        const RGBA& c =
            traits && traits->userInterfaceStyle() == UIUserInterfaceStyleDark ? dark : light;
        return UIColor::colorWithRed_green_blue_alpha(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a);
    });
}

} // namespace

// A violet accent; a green that reads as "on", a neutral grey for "off"; glows are the tone at
// partial alpha (stronger on dark backgrounds, where a glow needs more to show) and borders a
// lighter rim on light backgrounds, a deeper one on dark.
Ref<UIColor> ZVColours::primaryColour() {
    return dynamic({242, 242, 247, 1}, {11, 11, 15, 1});
}
Ref<UIColor> ZVColours::secondaryColour() {
    return dynamic({255, 255, 255, 1}, {28, 28, 34, 1});
}
Ref<UIColor> ZVColours::zentrovaAccentColour() {
    return dynamic({108, 77, 255, 1}, {139, 115, 255, 1});
}
Ref<UIColor> ZVColours::enabledColour() {
    return dynamic({47, 194, 122, 1}, {52, 211, 153, 1});
}
Ref<UIColor> ZVColours::disabledColour() {
    return dynamic({199, 199, 204, 1}, {72, 72, 79, 1});
}
Ref<UIColor> ZVColours::enabledShadowColour() {
    return dynamic({47, 194, 122, 0.55}, {52, 211, 153, 0.7});
}
Ref<UIColor> ZVColours::disabledShadowColour() {
    return dynamic({0, 0, 0, 0.18}, {255, 255, 255, 0.12});
}
Ref<UIColor> ZVColours::enabledBorderColour() {
    return dynamic({127, 224, 176, 1}, {30, 158, 106, 1});
}
Ref<UIColor> ZVColours::disabledBorderColour() {
    return dynamic({229, 229, 234, 1}, {99, 99, 102, 1});
}
