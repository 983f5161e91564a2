// UIBlurEffect: a blur of what lies behind a view, in one of the device's materials.
//
// The system materials (UIBlurEffectStyleSystem...Material) follow the appearance of the view
// that shows them; the ...Light and ...Dark variants, and the older ExtraLight, Light and Dark
// styles, keep one appearance whatever the traits. A material is a Gaussian blur of the backdrop
// with a tint laid over it: thinner materials blur less and let more of the backdrop through.
// The renderer draws it from materialForTraits. Immutable; any thread.
#pragma once

#include <CoreGraphics/CGColor.h>
#include <UIKit/UIVisualEffect.h>

#include <cstdint>

class UITraitCollection;

// The device's values.
enum UIBlurEffectStyle : int64_t {
    UIBlurEffectStyleExtraLight = 0,
    UIBlurEffectStyleLight = 1,
    UIBlurEffectStyleDark = 2,
    UIBlurEffectStyleRegular = 4,
    UIBlurEffectStyleProminent = 5,
    UIBlurEffectStyleSystemUltraThinMaterial = 6,
    UIBlurEffectStyleSystemThinMaterial = 7,
    UIBlurEffectStyleSystemMaterial = 8,
    UIBlurEffectStyleSystemThickMaterial = 9,
    UIBlurEffectStyleSystemChromeMaterial = 10,
    UIBlurEffectStyleSystemUltraThinMaterialLight = 11,
    UIBlurEffectStyleSystemThinMaterialLight = 12,
    UIBlurEffectStyleSystemMaterialLight = 13,
    UIBlurEffectStyleSystemThickMaterialLight = 14,
    UIBlurEffectStyleSystemChromeMaterialLight = 15,
    UIBlurEffectStyleSystemUltraThinMaterialDark = 16,
    UIBlurEffectStyleSystemThinMaterialDark = 17,
    UIBlurEffectStyleSystemMaterialDark = 18,
    UIBlurEffectStyleSystemThickMaterialDark = 19,
    UIBlurEffectStyleSystemChromeMaterialDark = 20,
};

class UIBlurEffect : public UIVisualEffect {
    OBJC_CLASS(UIBlurEffect, UIVisualEffect)

public:
    // The effect of `style`; nil for a value that is none of the styles above.
    static Ref<UIBlurEffect> effectWithStyle(UIBlurEffectStyle style);

    UIBlurEffectStyle style() const { return _style; }

    // What the material draws under `traits` (nil: the current ones): the standard deviation of
    // the Gaussian blur in points, and the tint composited over the blurred backdrop.
    struct Material {
        double blurRadius;
        CGColor tint;
    };
    Material materialForTraits(UITraitCollection* traits) const;

private:
    UIBlurEffectStyle _style = UIBlurEffectStyleSystemMaterial;
};
