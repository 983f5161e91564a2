#include <render/detail/LabelPainter.h>

#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UILabel.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace render::detail {

namespace {

PangoEllipsizeMode ellipsizeModeFor(NSLineBreakMode mode) {
    switch (mode) {
    case NSLineBreakByTruncatingHead:
        return PANGO_ELLIPSIZE_START;
    case NSLineBreakByTruncatingMiddle:
        return PANGO_ELLIPSIZE_MIDDLE;
    case NSLineBreakByTruncatingTail:
        return PANGO_ELLIPSIZE_END;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

// Where a line of `lineWidth` starts in a label of `width` under `alignment`.
double lineOffset(NSTextAlignment alignment, double width, double lineWidth) {
    switch (alignment) {
    case NSTextAlignmentCenter:
        return (width - lineWidth) / 2;
    case NSTextAlignmentRight:
        return width - lineWidth;
    default:
        return 0;
    }
}

} // namespace

void LabelPainter::PangoLayoutDeleter::operator()(PangoLayout* layout) const {
    g_object_unref(layout);
}

LabelPainter::LabelPainter() {
    _context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    UIFont::preparePangoContext(_context);
}

LabelPainter::~LabelPainter() {
    if (_context) g_object_unref(_context);
}

LabelPainter::LayoutHandle LabelPainter::layoutLine(UILabel* label, const std::string& line,
                                                    double width) {
    LayoutHandle layout(pango_layout_new(_context));
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_font_description(layout.get(), label->font()->pangoFontDescription());
    const int length = int(std::min<size_t>(line.size(), INT_MAX));
    if (g_utf8_validate(line.data(), length, nullptr)) {
        pango_layout_set_text(layout.get(), line.data(), length);
    } else {
        gchar* valid = g_utf8_make_valid(line.data(), length);
        pango_layout_set_text(layout.get(), valid, -1);
        g_free(valid);
    }
    const PangoEllipsizeMode ellipsize = ellipsizeModeFor(label->lineBreakMode());
    if (ellipsize != PANGO_ELLIPSIZE_NONE && width > 0) {
        // Only an ellipsizing layout gets a width: with one, Pango would wrap instead of clip.
        pango_layout_set_width(layout.get(), int(std::min(width * PANGO_SCALE, double(INT_MAX))));
        pango_layout_set_ellipsize(layout.get(), ellipsize);
    }
    return layout;
}

void LabelPainter::paint(cairo_t* cr, UILabel* label, CGRect bounds, UITraitCollection* traits) {
    const std::vector<std::string> lines = label->visibleLines();
    if (lines.empty() || !(bounds.size.width > 0 && bounds.size.height > 0)) return;
    UIFont* font = label->font();
    const CGColor color = label->textColor()->resolvedComponents(traits);
    if (!(color.alpha > 0)) return;

    const double lineHeight = font->lineHeight();
    const double blockHeight = lineHeight * double(lines.size());
    double top = bounds.origin.y + (bounds.size.height - blockHeight) / 2;

    cairo_save(cr);
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    for (const std::string& line : lines) {
        LayoutHandle layout = layoutLine(label, line, bounds.size.width);
        PangoRectangle logical{};
        pango_layout_get_extents(layout.get(), nullptr, &logical);
        const double lineWidth = double(logical.width) / PANGO_SCALE;
        const double baseline = double(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
        const double x = bounds.origin.x +
                         lineOffset(label->textAlignment(), bounds.size.width, lineWidth) -
                         double(logical.x) / PANGO_SCALE;
        // The font's ascender puts the baseline where UIFont's metrics say it is.
        cairo_move_to(cr, x, top + font->ascender() - baseline);
        pango_cairo_show_layout(cr, layout.get());
        top += lineHeight;
    }
    cairo_restore(cr);
}

} // namespace render::detail
