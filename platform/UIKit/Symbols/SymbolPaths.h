// The pieces the symbol library's artwork is built from: outlines in canvas points, and the
// shapes that paint them. Pure; any thread.
#pragma once

#include <UIKit/Symbols/SymbolArtwork.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace uikit::detail {

using Path = std::vector<SymbolArtwork::PathStep>;
using Shape = SymbolArtwork::Shape;
using Point = std::pair<double, double>;

double radians(double degrees);

// Straight segments through `points`; closed joins the last to the first.
Path polyline(std::initializer_list<Point> points, bool closed);
// An open arc from `from` to `to` degrees, clockwise on screen, 0 pointing right.
Path arc(double cx, double cy, double r, double from, double to);
Path circle(double cx, double cy, double r);
Path ellipse(double cx, double cy, double rx, double ry);
Path roundedRect(double x, double y, double w, double h, double r);
// A closed ring sector between radii `inner` and `outer`, from `from` to `to` degrees.
Path annularSector(double cx, double cy, double inner, double outer, double from, double to);

// Builds an outline step by step: moveTo, lineTo, curveTo (cubic), arcTo (a circle's arc),
// close.
class PathBuilder {
public:
    PathBuilder& moveTo(double x, double y);
    PathBuilder& lineTo(double x, double y);
    PathBuilder& curveTo(double x1, double y1, double x2, double y2, double x, double y);
    // From the current point by a line to the arc's start, then along the arc (clockwise on
    // screen from `from` to `to` degrees).
    PathBuilder& arcTo(double cx, double cy, double r, double from, double to);
    PathBuilder& close();
    Path path() const { return _path; }

private:
    Path _path;
};

// `path` turned by `degrees` (clockwise on screen) about (cx, cy).
Path rotated(const Path& path, double degrees, double cx, double cy);
// `path` moved by (dx, dy).
Path translated(const Path& path, double dx, double dy);
// `shape` scaled by `k` about the origin, its line width with it.
Shape scaled(const Shape& shape, double k);

Shape fill(Path path);
Shape stroke(double width, Path path);
Shape erase(Path path);
Shape eraseStroke(double width, Path path);

} // namespace uikit::detail
