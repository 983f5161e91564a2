/*
 * Looks symbols up by name and paints them through cairo. The lookup and the name list read the
 * one library that detail::symbolLibrary() holds, so the pointers and views handed out refer into
 * it directly. Drawing maps the canvas onto the target rect, paints the shapes in order into a
 * temporary group in one opaque colour, then lays that group down once. Order matters: an erasing
 * shape cuts only what earlier shapes painted, and a later one can paint into the hole again.
 */
#include <UIKit/Symbols/SymbolArtwork.h>
#include <UIKit/Symbols/SymbolLibrary.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace uikit {

namespace {

void tracePath(cairo_t* cr, const std::vector<SymbolArtwork::PathStep>& path) {
    // Drops any leftover current point, so that an outline beginning with an Arc starts on the arc
    // and isn't joined to an older point by a line.
    cairo_new_path(cr);
    for (const SymbolArtwork::PathStep& step : path) {
        switch (step.kind) {
        case SymbolArtwork::PathStep::Move:
            cairo_move_to(cr, step.x, step.y);
            break;
        case SymbolArtwork::PathStep::Line:
            cairo_line_to(cr, step.x, step.y);
            break;
        case SymbolArtwork::PathStep::Arc:
            cairo_arc(cr, step.x, step.y, step.r, step.a1, step.a2);
            break;
        case SymbolArtwork::PathStep::Curve:
            cairo_curve_to(cr, step.x1, step.y1, step.x2, step.y2, step.x, step.y);
            break;
        case SymbolArtwork::PathStep::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

// 0..1; NaN counts as 0.
double unit(double component) {
    return component >= 0 ? std::min(component, 1.0) : 0.0;
}

} // namespace

SymbolArtwork::SymbolArtwork(std::string_view name, CGSize size, std::vector<Shape> shapes)
    : _name(name), _size(size), _shapes(std::move(shapes)) {}

// A linear scan: if two symbols shared a name, the earlier one in the library would win.
const SymbolArtwork* SymbolArtwork::named(std::string_view name) {
    for (const SymbolArtwork& artwork : detail::symbolLibrary())
        if (artwork.name() == name) return &artwork;
    return nullptr;
}

std::span<const std::string_view> SymbolArtwork::names() {
    static const std::vector<std::string_view>* const names = [] {
        auto* list = new std::vector<std::string_view>;
        for (const SymbolArtwork& artwork : detail::symbolLibrary())
            list->push_back(artwork.name());
        return list;
    }();
    return *names;
}

void SymbolArtwork::draw(cairo_t* cr, CGRect rect, CGColor color) const {
    const bool drawable = std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
                          std::isfinite(rect.size.width) && std::isfinite(rect.size.height) &&
                          rect.size.width > 0 && rect.size.height > 0;
    // Checked before cairo_save, so returning here leaves nothing to undo. A zero side would make
    // the scale below singular, which puts a cairo context into a lasting error state.
    if (!cr || !drawable) return;
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    // Each axis has its own factor: a 17 by 18 canvas in a 34 by 18 rect gives 2 and 1, so line
    // widths stretch unevenly too.
    cairo_scale(cr, rect.size.width / _size.width, rect.size.height / _size.height);
    // The shapes go into a group of their own so that erasing cuts the symbol, not the surface
    // under it; the colour's alpha applies once to the finished symbol.
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, unit(color.red), unit(color.green), unit(color.blue));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Shape& shape : _shapes) {
        const bool erases = shape.paint == Shape::Erase || shape.paint == Shape::EraseStroke;
        cairo_set_operator(cr, erases ? CAIRO_OPERATOR_CLEAR : CAIRO_OPERATOR_OVER);
        tracePath(cr, shape.path);
        if (shape.paint == Shape::Stroke || shape.paint == Shape::EraseStroke) {
            cairo_set_line_width(cr, shape.lineWidth);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
    }
    // cairo_push_group saved the state, so popping also drops the operator set in the loop.
    // Without that, a symbol ending in an erasing shape would be painted with CLEAR.
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, unit(color.alpha));
    cairo_restore(cr);
}

} // namespace uikit
