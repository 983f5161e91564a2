// SymbolArtwork: the vector drawing of one of the system symbols that UIImage's
// systemImageNamed hands out ("power", "xmark", ...). The artwork is this project's own: each
// symbol is a few filled, stroked or erased shapes laid out on a canvas of its default size in
// points (SymbolLibrary.cpp). Symbols are one-colour templates; the caller gives the colour (the
// tint of the view that shows them).
//
// Artworks are built once, never change and live until the process ends. Any thread.
#pragma once

#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGGeometry.h>

#include <span>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace uikit {

class SymbolArtwork {
public:
    // One step of a shape's outline, in canvas points.
    struct PathStep {
        enum Kind { Move, Line, Arc, Curve, Close } kind;
        // Move, Line: x, y. Arc: centre x, y, radius r, from angle a1 to a2 (radians, clockwise
        // on screen, joined to the point before by a line). Curve: a cubic Bezier curve from the
        // point before to x, y, with control points x1, y1 and x2, y2.
        double x = 0, y = 0, r = 0, a1 = 0, a2 = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    struct Shape {
        enum Paint { Fill, Stroke, Erase, EraseStroke } paint;
        // Line width of Stroke and EraseStroke, in canvas points; strokes have round ends.
        double lineWidth = 0;
        std::vector<PathStep> path;
    };

    SymbolArtwork(std::string_view name, CGSize size, std::vector<Shape> shapes);

    // The artwork of a system symbol, or nullptr when `name` is none of them.
    static const SymbolArtwork* named(std::string_view name);
    // Every symbol's name.
    static std::span<const std::string_view> names();

    std::string_view name() const { return _name; }
    // The symbol's default size in points (its canvas).
    CGSize size() const { return _size; }

    // Draws the symbol onto `cr`, its canvas stretched to fill `rect` (user space of `cr`), in
    // `color` (components outside 0..1 are clamped). Paints nothing outside `rect`; erased shapes
    // cut the symbol only, never what `cr` already holds. Leaves the graphics state of `cr`
    // (source, operator, matrix, clip) as it found it and its current path empty. An empty or
    // infinite rect draws nothing.
    void draw(cairo_t* cr, CGRect rect, CGColor color) const;

private:
    std::string_view _name;
    CGSize _size;
    std::vector<Shape> _shapes;
};

} // namespace uikit
