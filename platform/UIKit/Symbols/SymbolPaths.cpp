/*
 * Builds outlines as lists of path steps and pairs them with a paint kind, giving the shapes that
 * SymbolArtwork::draw traces. Whole outlines come from free functions or from chained PathBuilder
 * calls that each append one step; the transforms change a copy and leave their argument alone.
 * Angle parameters are in degrees and stored in radians, growing clockwise because y points down.
 */
#include <UIKit/Symbols/SymbolPaths.h>

#include <cmath>
#include <numbers>

namespace uikit::detail {

using Step = SymbolArtwork::PathStep;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

Path polyline(std::initializer_list<Point> points, bool closed) {
    Path path;
    bool first = true;
    for (auto [x, y] : points) {
        // Only kind, x and y are given; the remaining fields keep their zero defaults. The first
        // point must be a Move, or the outline would continue from whatever came before it.
        path.push_back({first ? Step::Move : Step::Line, x, y});
        first = false;
    }
    if (closed) path.push_back({Step::Close});
    return path;
}

// Has no Move, so on a fresh path it begins at its own start. For example, from -55 to 235 sweeps
// 290 degrees and leaves a 70 degree gap centred on the top.
Path arc(double cx, double cy, double r, double from, double to) {
    return {{Step::Arc, cx, cy, r, radians(from), radians(to)}};
}

Path circle(double cx, double cy, double r) {
    // The Move goes to the point at angle 0, exactly where the arc starts, so the line that joins
    // them has no length.
    return {
        {Step::Move, cx + r, cy}, {Step::Arc, cx, cy, r, 0, 2 * std::numbers::pi}, {Step::Close}};
}

Path ellipse(double cx, double cy, double rx, double ry) {
    // Four quarter curves; the control points' distance is the usual circle approximation.
    constexpr double k = 0.5522847498;
    // The quarters run from the right point to the bottom, left, top and back. With both radii 10,
    // the control points lie about 5.52 from the axes.
    return PathBuilder()
        .moveTo(cx + rx, cy)
        .curveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry)
        .curveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy)
        .curveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry)
        .curveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy)
        .close()
        .path();
}

// Lists just the corners; the straight sides are the lines cairo adds between arcs. For (0.5, 0.5,
// 16, 16, 4) the first arc ends at (16.5, 4.5) and the next starts at (16.5, 12.5), which gives
// the right side. r must be at most half the shorter side, or neighbouring arcs overlap.
Path roundedRect(double x, double y, double w, double h, double r) {
    return {
        {Step::Arc, x + w - r, y + r, r, radians(-90), 0},
        {Step::Arc, x + w - r, y + h - r, r, 0, radians(90)},
        {Step::Arc, x + r, y + h - r, r, radians(90), radians(180)},
        {Step::Arc, x + r, y + r, r, radians(180), radians(270)},
        {Step::Close},
    };
}

Path annularSector(double cx, double cy, double inner, double outer, double from, double to) {
    Path path = arc(cx, cy, outer, from, to);
    // Back along the inner edge, against the clock.
    path.push_back(
        {Step::Line, cx + inner * std::cos(radians(to)), cy + inner * std::sin(radians(to))});
    // An Arc step runs clockwise only, so the way back is made of short chords. A 90 degree sector
    // gets chords of 3.75 degrees each, and the last one lands on `from`.
    const int pieces = 24;
    for (int i = 1; i <= pieces; ++i) {
        const double a = radians(to + (from - to) * i / pieces);
        path.push_back({Step::Line, cx + inner * std::cos(a), cy + inner * std::sin(a)});
    }
    path.push_back({Step::Close});
    return path;
}

PathBuilder& PathBuilder::moveTo(double x, double y) {
    _path.push_back({Step::Move, x, y});
    return *this;
}

PathBuilder& PathBuilder::lineTo(double x, double y) {
    _path.push_back({Step::Line, x, y});
    return *this;
}

PathBuilder& PathBuilder::curveTo(double x1, double y1, double x2, double y2, double x, double y) {
    // The control points are set by name because a positional list would put the fourth value into
    // r.
    Step step{Step::Curve, x, y};
    step.x1 = x1;
    step.y1 = y1;
    step.x2 = x2;
    step.y2 = y2;
    _path.push_back(step);
    return *this;
}

PathBuilder& PathBuilder::arcTo(double cx, double cy, double r, double from, double to) {
    _path.push_back({Step::Arc, cx, cy, r, radians(from), radians(to)});
    return *this;
}

PathBuilder& PathBuilder::close() {
    _path.push_back({Step::Close});
    return *this;
}

// With y pointing down, a positive angle turns clockwise: 90 degrees about the origin takes (1, 0)
// to (0, 1), which is below it.
Path rotated(const Path& path, double degrees, double cx, double cy) {
    const double a = radians(degrees), c = std::cos(a), s = std::sin(a);
    auto turn = [&](double& x, double& y) {
        const double dx = x - cx, dy = y - cy;
        x = cx + dx * c - dy * s;
        y = cy + dx * s + dy * c;
    };
    Path out = path;
    for (Step& step : out) {
        turn(step.x, step.y);
        if (step.kind == Step::Curve) {
            turn(step.x1, step.y1);
            turn(step.x2, step.y2);
        }
        // A circle's arc stays one: its centre turns and its angles shift.
        if (step.kind == Step::Arc) {
            step.a1 += a;
            step.a2 += a;
        }
    }
    return out;
}

// Shifts every coordinate whatever the step's kind; fields a kind doesn't use are ignored when
// traced. Radius and angles don't depend on position.
Path translated(const Path& path, double dx, double dy) {
    Path out = path;
    for (Step& step : out) {
        step.x += dx;
        step.y += dy;
        step.x1 += dx;
        step.y1 += dy;
        step.x2 += dx;
        step.y2 += dy;
    }
    return out;
}

Shape scaled(const Shape& shape, double k) {
    Shape out = shape;
    out.lineWidth *= k;
    for (Step& step : out.path) {
        // a1 and a2 are left out, since a uniform scale keeps angles and an arc stays part of a
        // circle.
        for (double* v : {&step.x, &step.y, &step.r, &step.x1, &step.y1, &step.x2, &step.y2})
            *v *= k;
    }
    return out;
}

Shape fill(Path path) {
    return {Shape::Fill, 0, std::move(path)};
}

Shape stroke(double width, Path path) {
    return {Shape::Stroke, width, std::move(path)};
}

Shape erase(Path path) {
    return {Shape::Erase, 0, std::move(path)};
}

Shape eraseStroke(double width, Path path) {
    return {Shape::EraseStroke, width, std::move(path)};
}

} // namespace uikit::detail
