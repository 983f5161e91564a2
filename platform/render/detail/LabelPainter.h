// LabelPainter: draws a UILabel's text with Pango, as UILabel lays it out.
//
// Each visible line (UILabel::visibleLines) is one Pango line in the label's font
// (UIFont::pangoFontDescription, on a context prepared by UIFont::preparePangoContext, so what
// is drawn has the width UIFont measures). A line wider than the label is truncated with an
// ellipsis where its line break mode says (tail, head or middle; clipping and wrapping modes
// clip it at the label's edge). Lines are placed by the alignment (natural is left), the block of
// lines centred vertically in the bounds as UILabel does, one font line height apart. The text
// is clipped to the label's bounds, as the label's own backing store would be.
//
// Lines are laid out once and kept (LabelLayoutCache); a painter holds nothing itself. Main
// thread.
#pragma once

#include <render/detail/LabelLayoutCache.h>

#include <CoreGraphics/CGGeometry.h>

#include <string>

#include <cairo.h>

class UILabel;
class UITraitCollection;

namespace render::detail {

class LabelPainter {
public:
    // Draws `label`'s text into `bounds` (the label's bounds, in the user space of `cr`), its
    // colour resolved against `traits`. Nothing for a nil or empty text.
    void paint(cairo_t* cr, UILabel* label, CGRect bounds, UITraitCollection* traits);

    // The layout of one line of `label` as paint() draws it in a label `width` points wide.
    static LabelLayoutCache::LayoutHandle layoutLine(UILabel* label, const std::string& line,
                                                     double width);
};

} // namespace render::detail
