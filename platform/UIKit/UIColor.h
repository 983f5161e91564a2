// UIColor: a colour that is either fixed or dynamic (chosen per trait collection).
//
// Fixed colours hold sRGB components in [0, 1]. A dynamic colour asks its provider for the
// colour that fits a trait collection each time it is resolved; the system colours below are
// dynamic with the device's light and dark values. `CGColor()` and `getRed_green_blue_alpha`
// resolve with UITraitCollection::currentTraitCollection(), so the answer depends on the thread's
// current traits, as on the device. Colours are immutable; main thread, or any thread that does
// not share a provider's captured state.
#pragma once

#include <CoreGraphics/CGColor.h>
#include <UIKit/UITraitCollection.h>
#include <objc/NSObject.h>

#include <functional>

class UIColor;
// Returns the colour for the given traits; a nil answer resolves as clear.
using UIColorProvider = std::function<Ref<UIColor>(UITraitCollection*)>;

class UIColor : public NSObject {
    OBJC_CLASS(UIColor, NSObject)

    // Components are clamped to [0, 1].
    static Ref<UIColor> colorWithRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue,
                                                      CGFloat alpha);
    static Ref<UIColor> colorWithWhite_alpha(CGFloat white, CGFloat alpha);
    static Ref<UIColor> colorWithCGColor(::CGColor color);
    // A null provider gives nil.
    static Ref<UIColor> colorWithDynamicProvider(UIColorProvider provider);

    UIColor* initWithRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    UIColor* initWithDynamicProvider(UIColorProvider provider);

    // The same colour with its alpha replaced; a dynamic colour stays dynamic.
    Ref<UIColor> colorWithAlphaComponent(CGFloat alpha);

    // A fixed colour: itself for a fixed colour, the provider's answer (resolved in turn) for a
    // dynamic one. A nil collection means the current one.
    Ref<UIColor> resolvedColorWithTraitCollection(UITraitCollection* traits);
    bool isDynamic() const { return static_cast<bool>(_provider); }

    // Resolved with the current trait collection.
    ::CGColor CGColor();
    // Resolved components for `traits` (nil: the current ones).
    ::CGColor resolvedComponents(UITraitCollection* traits);
    // Fills the non-null outputs with the resolved components; always true (sRGB only).
    bool getRed_green_blue_alpha(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha);

    // Fixed colours compare components; dynamic ones compare as equal only to themselves.
    bool isEqual(const UIColor* other) const;
    std::string description() const override;

    // Fixed colours, one shared instance each.
    static UIColor* clearColor();
    static UIColor* whiteColor();
    static UIColor* blackColor();
    static UIColor* grayColor();
    static UIColor* lightGrayColor();
    static UIColor* darkGrayColor();
    static UIColor* redColor();
    static UIColor* greenColor();
    static UIColor* blueColor();

    // Dynamic system colours, one shared instance each, with the device's values. The background
    // ones resolve a step lighter in dark mode at the elevated level (systemBackground #1C1C1E,
    // secondarySystemGroupedBackground #2C2C2E, ...).
    static UIColor* labelColor();
    static UIColor* secondaryLabelColor();
    static UIColor* tertiaryLabelColor();
    static UIColor* quaternaryLabelColor();
    static UIColor* systemBackgroundColor();
    static UIColor* secondarySystemBackgroundColor();
    static UIColor* tertiarySystemBackgroundColor();
    static UIColor* systemGroupedBackgroundColor();
    static UIColor* secondarySystemGroupedBackgroundColor();
    static UIColor* separatorColor();
    static UIColor* systemGrayColor();
    static UIColor* systemBlueColor();
    static UIColor* systemRedColor();
    static UIColor* systemGreenColor();

private:
    ::CGColor _components;
    UIColorProvider _provider;
};
