/*
 * Checks the palette by resolving each dynamic colour for a given appearance and comparing plain
 * red, green, blue and alpha numbers. The tests pin relations and limits rather than exact values,
 * so a shade can be tuned without breaking them as long as it keeps its role.
 */
#include <ZentrovaKit/ZVColours.h>

#include <UIKit/UITraitCollection.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Components {
    double r, g, b, a;
};

Components resolve(UIColor* colour, UIUserInterfaceStyle style) {
    Ref<UIColor> resolved = colour->resolvedColorWithTraitCollection(
        UITraitCollection::traitCollectionWithUserInterfaceStyle(style));
    Components c{};
    resolved->getRed_green_blue_alpha(&c.r, &c.g, &c.b, &c.a);
    return c;
}

double luminance(Components c) {
    // The weights add up to 1, so white gives 1 and black 0, and a grey gives its own level.
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

TEST(ZVColours, EveryColourFollowsTheAppearance) {
    // The table holds the functions, not the colours, so each colour is made inside the loop under
    // the trace that names it.
    const std::pair<const char*, std::function<Ref<UIColor>()>> colours[] = {
        {"primary", ZVColours::primaryColour},
        {"secondary", ZVColours::secondaryColour},
        {"accent", ZVColours::zentrovaAccentColour},
        {"enabled", ZVColours::enabledColour},
        {"disabled", ZVColours::disabledColour},
        {"enabled shadow", ZVColours::enabledShadowColour},
        {"disabled shadow", ZVColours::disabledShadowColour},
        {"enabled border", ZVColours::enabledBorderColour},
        {"disabled border", ZVColours::disabledBorderColour},
    };
    for (const auto& [name, make] : colours) {
        SCOPED_TRACE(name);
        Ref<UIColor> colour = make();
        // Stops the test before resolve would call through a null colour.
        ASSERT_TRUE(colour);
        const Components light = resolve(colour, UIUserInterfaceStyleLight);
        const Components dark = resolve(colour, UIUserInterfaceStyleDark);
        // One differing component is enough. Alpha counts as well, so a colour that changes only
        // in opacity between the appearances passes.
        EXPECT_TRUE(light.r != dark.r || light.g != dark.g || light.b != dark.b ||
                    light.a != dark.a);
    }
}

TEST(ZVColours, BackgroundsAreLightInLightModeAndDarkInDarkMode) {
    for (auto make : {ZVColours::primaryColour, ZVColours::secondaryColour}) {
        // A grey of 0.95 passes as a light background and one of 0.1 as a dark one; anything in
        // the middle fails in both modes.
        EXPECT_GT(luminance(resolve(make(), UIUserInterfaceStyleLight)), 0.9);
        EXPECT_LT(luminance(resolve(make(), UIUserInterfaceStyleDark)), 0.15);
    }
}

TEST(ZVColours, EnabledReadsAsOnAndDisabledAsGrey) {
    for (auto style : {UIUserInterfaceStyleLight, UIUserInterfaceStyleDark}) {
        const Components on = resolve(ZVColours::enabledColour(), style);
        const Components off = resolve(ZVColours::disabledColour(), style);
        // Red 0.2 with green 0.78 passes, as the gap is 0.58. Blue is not looked at here.
        EXPECT_GT(on.g, on.r + 0.3) << "enabled is green";
        EXPECT_NEAR(off.r, off.g, 0.05) << "disabled is a neutral grey";
        EXPECT_NEAR(off.g, off.b, 0.05);
    }
}

} // namespace
