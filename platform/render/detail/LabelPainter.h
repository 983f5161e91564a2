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
// One painter serves one render: it owns a Pango context made for it. Main thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>

#include <memory>
#include <string>

#include <cairo.h>

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

class UILabel;
class UITraitCollection;

namespace render::detail {

class LabelPainter {
public:
    LabelPainter();
    ~LabelPainter();
    LabelPainter(const LabelPainter&) = delete;
    LabelPainter& operator=(const LabelPainter&) = delete;

    // Draws `label`'s text into `bounds` (the label's bounds, in the user space of `cr`), its
    // colour resolved against `traits`. Nothing for a nil or empty text.
    void paint(cairo_t* cr, UILabel* label, CGRect bounds, UITraitCollection* traits);

    struct PangoLayoutDeleter {
        void operator()(PangoLayout* layout) const;
    };
    using LayoutHandle = std::unique_ptr<PangoLayout, PangoLayoutDeleter>;

    // The layout of one line of `label` as paint() draws it in a label `width` points wide.
    LayoutHandle layoutLine(UILabel* label, const std::string& line, double width);

private:
    PangoContext* _context = nullptr;
};

} // namespace render::detail
