/*
 * Draws a label's visible lines as a vertically centred block, clipped to the bounds. paint()
 * resolves the colour, works out the top of the block, then for each line gets a layout from the
 * thread's LabelLayoutCache, aligns it and moves down one line height. layoutLine() asks the same
 * cache with the same font and ellipsize mode, so it yields the layout paint() would draw at that
 * width.
 */
#include <render/detail/LabelPainter.h>

#include <render/detail/LabelLayoutCache.h>

#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UILabel.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace render::detail {

namespace {

// Modes that end up as NONE get a layout without a width limit, so a long line runs on and relies
// on the clip in paint() to cut it.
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
    // The result is negative for a line wider than the label: centring 120 in 100 gives -10, so
    // both ends are clipped equally, while right alignment loses the start.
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

LabelLayoutCache::LayoutHandle LabelPainter::layoutLine(UILabel* label, const std::string& line,
                                                        double width) {
    const std::shared_ptr<const LabelLayoutCache::Line> laid =
        LabelLayoutCache::forThisThread().line(label->font()->pangoFontDescription(), line,
                                               ellipsizeModeFor(label->lineBreakMode()), width);
    // The added reference belongs to the returned handle and keeps the layout alive after
    // eviction. It is still the cached object, so changing it would change what later paints draw.
    return LabelLayoutCache::LayoutHandle(PANGO_LAYOUT(g_object_ref(laid->layout.get())));
}

void LabelPainter::paint(cairo_t* cr, UILabel* label, CGRect bounds, UITraitCollection* traits) {
    const std::vector<std::string> lines = label->visibleLines();
    // The early returns all come before cairo_save, which keeps save and restore balanced.
    if (lines.empty() || !(bounds.size.width > 0 && bounds.size.height > 0)) return;
    UIFont* font = label->font();
    const CGColor color = label->textColor()->resolvedComponents(traits);
    if (!(color.alpha > 0)) return;

    const double lineHeight = font->lineHeight();
    const double blockHeight = lineHeight * double(lines.size());
    // A block taller than the bounds overflows equally above and below: three lines of 20 in a
    // height of 40 start 10 above the top edge.
    double top = bounds.origin.y + (bounds.size.height - blockHeight) / 2;

    // Confines the clip and source colour set below to this label.
    cairo_save(cr);
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    LabelLayoutCache& layouts = LabelLayoutCache::forThisThread();
    const int ellipsize = ellipsizeModeFor(label->lineBreakMode());
    for (const std::string& text : lines) {
        // Holding the shared pointer keeps the line valid while it is drawn, whatever the cache
        // drops meanwhile.
        const std::shared_ptr<const LabelLayoutCache::Line> line =
            layouts.line(font->pangoFontDescription(), text, ellipsize, bounds.size.width);
        const double x = bounds.origin.x +
                         lineOffset(label->textAlignment(), bounds.size.width, line->width) -
                         line->x;
        // The font's ascender puts the baseline where UIFont's metrics say it is.
        cairo_move_to(cr, x, top + font->ascender() - line->baseline);
        // Pango puts the layout's top left at the current point. With top 10, ascender 15 and
        // layout baseline 16, that point is at 9 and the baseline falls at 25.
        pango_cairo_show_layout(cr, line->layout.get());
        // Steps by the same height that blockHeight was computed from; using the layout's own
        // height instead would put the block off centre.
        top += lineHeight;
    }
    cairo_restore(cr);
}

} // namespace render::detail
