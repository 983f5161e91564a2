/*
 * Splits a style into a thickness and a tone, then combines these with the traits to give a blur
 * radius and a tint. effectWithStyle turns away values that recipeOf cannot split, so
 * materialForTraits can split the stored style again without checking the result. The outcome is
 * not cached, so one effect can give a light tint in one call and a dark one in the next as the
 * traits change.
 */
#include <UIKit/UIBlurEffect.h>

#include <UIKit/UITraitCollection.h>

OBJC_IMPLEMENT(UIBlurEffect)

namespace {

// The order is relied on twice: recipeOf casts a remainder of 0 to 4 to this type, and
// materialForTraits uses it as the index into kSteps.
enum class Thickness { UltraThin, Thin, Regular, Thick, Chrome };
enum class Tone { Traits, Light, Dark };

struct Recipe {
    Thickness thickness;
    Tone tone;
};

// Returns false and leaves `out` untouched for an unknown value, such as the gap at 3.
bool recipeOf(UIBlurEffectStyle style, Recipe& out) {
    switch (style) {
    case UIBlurEffectStyleExtraLight:
        out = {Thickness::Thick, Tone::Light};
        return true;
    case UIBlurEffectStyleLight:
        out = {Thickness::Regular, Tone::Light};
        return true;
    case UIBlurEffectStyleDark:
        out = {Thickness::Regular, Tone::Dark};
        return true;
    case UIBlurEffectStyleRegular:
        out = {Thickness::Regular, Tone::Traits};
        return true;
    case UIBlurEffectStyleProminent:
        out = {Thickness::Thick, Tone::Traits};
        return true;
    default:
        break;
    }
    const int64_t value = style;
    if (value < UIBlurEffectStyleSystemUltraThinMaterial ||
        value > UIBlurEffectStyleSystemChromeMaterialDark)
        return false;
    // Three runs of five, in the order ultra thin, thin, regular, thick, chrome.
    const int64_t offset = value - UIBlurEffectStyleSystemUltraThinMaterial;
    // For example, 18 (SystemMaterialDark) has offset 12: 12 % 5 = 2 is Regular, and 12 is past
    // both light runs, so Dark.
    out.thickness = Thickness(offset % 5);
    out.tone = offset < 5 ? Tone::Traits : offset < 10 ? Tone::Light : Tone::Dark;
    return true;
}

} // namespace

Ref<UIBlurEffect> UIBlurEffect::effectWithStyle(UIBlurEffectStyle style) {
    Recipe recipe;
    if (!recipeOf(style, recipe)) return nullptr;
    Ref<UIBlurEffect> effect = UIBlurEffect::alloc()->init();
    effect->_style = style;
    return effect;
}

UIBlurEffect::Material UIBlurEffect::materialForTraits(UITraitCollection* traits) const {
    Recipe recipe{Thickness::Regular, Tone::Traits};
    recipeOf(_style, recipe);
    if (!traits) traits = UITraitCollection::currentTraitCollection();
    // A fixed tone ignores the traits; a following one is light unless the traits say dark, so
    // missing or unspecified traits give light.
    const bool dark =
        recipe.tone == Tone::Dark || (recipe.tone == Tone::Traits && traits &&
                                      traits->userInterfaceStyle() == UIUserInterfaceStyleDark);
    // Thicker materials blur more and hide more of the backdrop under their tint; the dark
    // tints need more cover than the light ones to read as dark over bright content.
    struct Step {
        double radius, lightAlpha, darkAlpha;
    };
    static constexpr Step kSteps[] = {
        {8, 0.30, 0.40},  // ultra thin
        {11, 0.48, 0.58}, // thin
        {14, 0.66, 0.72}, // regular
        {17, 0.80, 0.84}, // thick
        {14, 0.74, 0.78}, // chrome
    };
    const Step& step = kSteps[int(recipe.thickness)];
    const bool chrome = recipe.thickness == Thickness::Chrome;
    CGColor tint = dark ? CGColorMake(0.11, 0.11, 0.12, step.darkAlpha)
                        : CGColorMake(chrome ? 0.96 : 1.0, chrome ? 0.96 : 1.0, chrome ? 0.97 : 1.0,
                                      step.lightAlpha);
    return {step.radius, tint};
}
