// UIFont: the system font at a point size and weight, laid out and measured with Pango.
//
// The system face is Inter, or DejaVu Sans where Inter is not installed. Sizes are in points,
// one point being one unit of the drawing surface, so measurement does not depend on the screen
// scale: text is measured and drawn without hinting and with unrounded glyph positions. The
// renderer draws with pangoFontDescription() on a context prepared by preparePangoContext(), so
// what it draws has the size measured here.
//
// Fonts are immutable. systemFontOfSize... hands out one shared instance per size and weight.
// Main thread, as in UIKit; every member may also be called from another thread (Pango use is
// serialised inside).
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <objc/NSObject.h>

#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

// A font weight on the device's scale, -1 (lightest) to 1 (heaviest).
using UIFontWeight = double;
inline constexpr UIFontWeight UIFontWeightUltraLight = -0.8;
inline constexpr UIFontWeight UIFontWeightThin = -0.6;
inline constexpr UIFontWeight UIFontWeightLight = -0.4;
inline constexpr UIFontWeight UIFontWeightRegular = 0.0;
inline constexpr UIFontWeight UIFontWeightMedium = 0.23;
inline constexpr UIFontWeight UIFontWeightSemibold = 0.3;
inline constexpr UIFontWeight UIFontWeightBold = 0.4;
inline constexpr UIFontWeight UIFontWeightHeavy = 0.56;
inline constexpr UIFontWeight UIFontWeightBlack = 0.62;

class UIFont : public NSObject {
    OBJC_CLASS(UIFont, NSObject)

public:
    // The system font of `fontSize` points at regular weight. A size that is not positive or
    // not finite gives the default size, 17 (as the device treats 0).
    static Ref<UIFont> systemFontOfSize(double fontSize);
    // The same at `weight`; a weight outside -1..1 is clamped.
    static Ref<UIFont> systemFontOfSize_weight(double fontSize, UIFontWeight weight);
    static Ref<UIFont> boldSystemFontOfSize(double fontSize);
    // This face and weight at another size.
    Ref<UIFont> fontWithSize(double fontSize) const;

    // The size and weight asked for (after the corrections above).
    double pointSize() const { return _pointSize; }
    UIFontWeight weight() const { return _weight; }
    // The family Pango really uses: "Inter" or "DejaVu Sans".
    const std::string& familyName() const { return _familyName; }

    // Distance from the baseline up to the top of the line box (positive).
    double ascender() const { return _ascender; }
    // Distance from the baseline down to the bottom of the line box, negative as on the device.
    double descender() const { return _descender; }
    // Baseline-to-baseline distance of consecutive lines.
    double lineHeight() const { return _lineHeight; }

    // Size in points of `text` (UTF-8) laid out on one line: the advance width of its glyphs and
    // lineHeight(). A line break in `text` stays on the same line. Empty text gives (0, 0);
    // invalid UTF-8 is measured with U+FFFD in place of each bad sequence.
    CGSize sizeOfString(const std::string& text) const;

    // The Pango description of this font, with its absolute size in points. Owned by the font and
    // valid as long as it lives; do not modify it.
    const PangoFontDescription* pangoFontDescription() const { return _description; }
    // Gives `context` the font options that measurement uses (no hinting, unrounded positions),
    // so text drawn through it matches sizeOfString().
    static void preparePangoContext(PangoContext* context);

    UIFont() = default;
    ~UIFont() override;

private:
    static Ref<UIFont> make(double fontSize, UIFontWeight weight);

    double _pointSize = 0;
    UIFontWeight _weight = 0;
    std::string _familyName;
    double _ascender = 0;
    double _descender = 0;
    double _lineHeight = 0;
    PangoFontDescription* _description = nullptr;
};
