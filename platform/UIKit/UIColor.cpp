/*
 * Represents a colour as either clamped components or a provider function, and the presence of a
 * provider decides which path each method takes. Reading components goes through
 * resolvedColorWithTraitCollection(), which follows providers until a fixed colour comes out. The
 * named colours are built on first use, kept for good and shared, and the system ones are dynamic
 * colours that choose between such kept colours.
 */
#include <UIKit/UIColor.h>

#include <algorithm>
#include <cstdio>

OBJC_IMPLEMENT(UIColor)

namespace {

CGFloat clamp01(CGFloat v) {
    return std::clamp(v, 0.0, 1.0);
}

// A colour for the process's lifetime: the named colours are shared instances.
UIColor* keep(Ref<UIColor> color) {
    // Detaching gives up the reference without releasing it, so the raw pointer stays good in
    // statics and in provider captures.
    return color.detach();
}

// Dividing by 255.0 keeps the fraction: 122 becomes about 0.478, where integer division would give
// 0.
UIColor* rgb255(int r, int g, int b, CGFloat alpha = 1) {
    return keep(UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, alpha));
}

// A system colour with one fixed colour for light (and unspecified) and one for dark.
UIColor* lightDark(UIColor* light, UIColor* dark) {
    // The lambda captures plain pointers and holds no reference, so both colours must be ones that
    // are never freed, such as those from keep() or the named colours.
    return keep(UIColor::colorWithDynamicProvider([light, dark](UITraitCollection* traits) {
        const bool isDark = traits && traits->userInterfaceStyle() == UIUserInterfaceStyleDark;
        return Ref<UIColor>(isDark ? dark : light);
    }));
}

// A background colour of the system: in dark mode, elevated content (a sheet) gets `darkElevated`,
// a step lighter than the base `dark`, so it stands apart from what it covers.
UIColor* lightDarkElevated(UIColor* light, UIColor* dark, UIColor* darkElevated) {
    return keep(UIColor::colorWithDynamicProvider([=](UITraitCollection* traits) {
        const bool isDark = traits && traits->userInterfaceStyle() == UIUserInterfaceStyleDark;
        if (!isDark) return Ref<UIColor>(light);
        // Reached only when isDark holds, which implies that traits is not null.
        const bool elevated = traits->userInterfaceLevel() == UIUserInterfaceLevelElevated;
        return Ref<UIColor>(elevated ? darkElevated : dark);
    }));
}

} // namespace

UIColor* UIColor::initWithRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue,
                                               CGFloat alpha) {
    // Every fixed colour gets its components here, so out-of-range input from any factory is
    // clamped: a red of 1.2 is stored as 1.
    _components = {clamp01(red), clamp01(green), clamp01(blue), clamp01(alpha)};
    return this;
}

UIColor* UIColor::initWithDynamicProvider(UIColorProvider provider) {
    if (!provider) return nullptr;
    _provider = std::move(provider);
    return this;
}

Ref<UIColor> UIColor::colorWithRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue,
                                                    CGFloat alpha) {
    return UIColor::alloc()->initWithRed_green_blue_alpha(red, green, blue, alpha);
}

Ref<UIColor> UIColor::colorWithWhite_alpha(CGFloat white, CGFloat alpha) {
    return colorWithRed_green_blue_alpha(white, white, white, alpha);
}

Ref<UIColor> UIColor::colorWithCGColor(::CGColor color) {
    return colorWithRed_green_blue_alpha(color.red, color.green, color.blue, color.alpha);
}

Ref<UIColor> UIColor::colorWithDynamicProvider(UIColorProvider provider) {
    return UIColor::alloc()->initWithDynamicProvider(std::move(provider));
}

// The alpha is replaced, not multiplied: a colour at 0.6 given 0.5 ends at 0.5.
Ref<UIColor> UIColor::colorWithAlphaComponent(CGFloat alpha) {
    if (!_provider) {
        const ::CGColor c = _components;
        return colorWithRed_green_blue_alpha(c.red, c.green, c.blue, alpha);
    }
    // The closure holds a strong reference, since the new colour may outlive the one it came from.
    Ref<UIColor> base(this);
    return colorWithDynamicProvider([base, alpha](UITraitCollection* traits) {
        // Resolving first yields a fixed colour, so the nested call takes the branch above and
        // doesn't build another provider.
        return base->resolvedColorWithTraitCollection(traits)->colorWithAlphaComponent(alpha);
    });
}

Ref<UIColor> UIColor::resolvedColorWithTraitCollection(UITraitCollection* traits) {
    if (!_provider) return Ref<UIColor>(this);
    // Providers called from here thus get the current collection in place of a null one.
    if (!traits) traits = UITraitCollection::currentTraitCollection();
    // A provider may answer with another dynamic colour; it resolves in the same traits. The
    // depth bound keeps a provider that answers with its own colour from recursing forever.
    Ref<UIColor> color(this);
    for (int depth = 0; color && color->_provider && depth < 16; ++depth)
        color = color->_provider(traits);
    // Both a nil answer and a chain still dynamic after 16 steps end as clear, so callers can use
    // the result without a null check.
    if (!color || color->_provider) return clearColor();
    return color;
}

::CGColor UIColor::resolvedComponents(UITraitCollection* traits) {
    return resolvedColorWithTraitCollection(traits)->_components;
}

::CGColor UIColor::CGColor() {
    return resolvedComponents(nullptr);
}

bool UIColor::getRed_green_blue_alpha(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) {
    const ::CGColor c = CGColor();
    if (red) *red = c.red;
    if (green) *green = c.green;
    if (blue) *blue = c.blue;
    if (alpha) *alpha = c.alpha;
    return true;
}

bool UIColor::isEqual(const UIColor* other) const {
    if (!other) return false;
    if (other == this) return true;
    // Two dynamic colours may agree in one set of traits and differ in another, so only identity,
    // tested above, makes them equal.
    if (_provider || other->_provider) return false;
    // An exact comparison with no tolerance, on the clamped values.
    return _components == other->_components;
}

// Doesn't resolve a dynamic colour, so the text is independent of the current traits. Opaque mid
// grey prints as "UIExtendedSRGBColorSpace 0.5 0.5 0.5 1".
std::string UIColor::description() const {
    char buf[128];
    if (_provider) {
        std::snprintf(buf, sizeof buf, "<UIDynamicColor: %p>", static_cast<const void*>(this));
    } else {
        std::snprintf(buf, sizeof buf, "UIExtendedSRGBColorSpace %g %g %g %g", _components.red,
                      _components.green, _components.blue, _components.alpha);
    }
    return buf;
}

UIColor* UIColor::clearColor() {
    // The static's initialiser runs once, so the reference given up by keep() is a single object
    // and not one per call. The other named colours follow the same pattern.
    static UIColor* const c = keep(colorWithWhite_alpha(0, 0));
    return c;
}
UIColor* UIColor::whiteColor() {
    static UIColor* const c = keep(colorWithWhite_alpha(1, 1));
    return c;
}
UIColor* UIColor::blackColor() {
    static UIColor* const c = keep(colorWithWhite_alpha(0, 1));
    return c;
}
UIColor* UIColor::grayColor() {
    static UIColor* const c = keep(colorWithWhite_alpha(0.5, 1));
    return c;
}
UIColor* UIColor::lightGrayColor() {
    // Written with decimal points because 2 / 3 in integers would be 0, which is black.
    static UIColor* const c = keep(colorWithWhite_alpha(2.0 / 3.0, 1));
    return c;
}
UIColor* UIColor::darkGrayColor() {
    static UIColor* const c = keep(colorWithWhite_alpha(1.0 / 3.0, 1));
    return c;
}
UIColor* UIColor::redColor() {
    static UIColor* const c = keep(colorWithRed_green_blue_alpha(1, 0, 0, 1));
    return c;
}
UIColor* UIColor::greenColor() {
    static UIColor* const c = keep(colorWithRed_green_blue_alpha(0, 1, 0, 1));
    return c;
}
UIColor* UIColor::blueColor() {
    static UIColor* const c = keep(colorWithRed_green_blue_alpha(0, 0, 1, 1));
    return c;
}

UIColor* UIColor::labelColor() {
    static UIColor* const c = lightDark(blackColor(), whiteColor());
    return c;
}
UIColor* UIColor::secondaryLabelColor() {
    // The alpha is part of the colour: the label shades share their base components and differ in
    // opacity, so what lies behind shows through.
    static UIColor* const c = lightDark(rgb255(60, 60, 67, 0.6), rgb255(235, 235, 245, 0.6));
    return c;
}
UIColor* UIColor::tertiaryLabelColor() {
    static UIColor* const c = lightDark(rgb255(60, 60, 67, 0.3), rgb255(235, 235, 245, 0.3));
    return c;
}
UIColor* UIColor::quaternaryLabelColor() {
    static UIColor* const c = lightDark(rgb255(60, 60, 67, 0.18), rgb255(235, 235, 245, 0.16));
    return c;
}
UIColor* UIColor::systemBackgroundColor() {
    // In dark mode this gives black at the base level and 28, 28, 30 when elevated; in light mode
    // the level makes no difference.
    static UIColor* const c = lightDarkElevated(whiteColor(), blackColor(), rgb255(28, 28, 30));
    return c;
}
UIColor* UIColor::secondarySystemBackgroundColor() {
    static UIColor* const c =
        lightDarkElevated(rgb255(242, 242, 247), rgb255(28, 28, 30), rgb255(44, 44, 46));
    return c;
}
UIColor* UIColor::tertiarySystemBackgroundColor() {
    static UIColor* const c =
        lightDarkElevated(whiteColor(), rgb255(44, 44, 46), rgb255(58, 58, 60));
    return c;
}
UIColor* UIColor::systemGroupedBackgroundColor() {
    // Differs from systemBackgroundColor() only in light mode, where it is 242, 242, 247 instead
    // of white.
    static UIColor* const c =
        lightDarkElevated(rgb255(242, 242, 247), blackColor(), rgb255(28, 28, 30));
    return c;
}
UIColor* UIColor::secondarySystemGroupedBackgroundColor() {
    // White in light mode, to stand out from the grey grouped background; the dark pair is that of
    // secondarySystemBackgroundColor().
    static UIColor* const c =
        lightDarkElevated(whiteColor(), rgb255(28, 28, 30), rgb255(44, 44, 46));
    return c;
}
UIColor* UIColor::separatorColor() {
    static UIColor* const c = lightDark(rgb255(60, 60, 67, 0.29), rgb255(84, 84, 88, 0.6));
    return c;
}
UIColor* UIColor::systemGrayColor() {
    // Both appearances have the same components, yet the colour is still dynamic, so isDynamic()
    // is true and isEqual() matches only the instance itself.
    static UIColor* const c = lightDark(rgb255(142, 142, 147), rgb255(142, 142, 147));
    return c;
}
UIColor* UIColor::systemBlueColor() {
    static UIColor* const c = lightDark(rgb255(0, 122, 255), rgb255(10, 132, 255));
    return c;
}
UIColor* UIColor::systemRedColor() {
    static UIColor* const c = lightDark(rgb255(255, 59, 48), rgb255(255, 69, 58));
    return c;
}
UIColor* UIColor::systemGreenColor() {
    static UIColor* const c = lightDark(rgb255(52, 199, 89), rgb255(48, 209, 88));
    return c;
}
