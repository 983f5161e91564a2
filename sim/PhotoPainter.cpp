/*
 * Draws one plan into a caller's pixel buffer through Cairo, which writes straight into that
 * memory. paint first checks that buffer and plan agree, then sets a transform if the picture is
 * stored turned, and from there on works in upright coordinates only. The layers go from back to
 * front: gradient, ring, disc, tag, number. Sizes derive from the shorter upright side, so the
 * layout scales from small photos to large ones.
 */
#include "PhotoPainter.h"

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cmath>
#include <memory>
#include <string>

namespace lumsim {

namespace {

// 5 x 7 block glyphs of the digits, one string per row.
constexpr std::array<std::array<const char*, 7>, 10> kDigits = {{
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
}};

struct Colour {
    double r, g, b;
};

// Converts hue in degrees, with saturation and value from 0 to 1, to RGB from 0 to 1. c is the
// strongest channel's share, x the middle one's, and m the grey added to all three. For hue 210,
// saturation 0.7 and value 0.95, the hue falls in sector 3.5, c is 0.665, x is 0.3325 and m is
// 0.285, which gives (0.285, 0.6175, 0.95).
Colour fromHsv(double hue, double saturation, double value) {
    // Callers add offsets to a hue without wrapping it: 350 + 40 = 390 becomes 30 here. The inner
    // fmod keeps the sign, so adding 360 and wrapping again brings negative hues into range too.
    // The result is at least 0 and below 6.
    hue = std::fmod(std::fmod(hue, 360) + 360, 360) / 60;
    double c = value * saturation;
    double x = c * (1 - std::fabs(std::fmod(hue, 2) - 1));
    double m = value - c;
    Colour rgb{0, 0, 0};
    switch (int(hue)) {
    case 0:
        rgb = {c, x, 0};
        break;
    case 1:
        rgb = {x, c, 0};
        break;
    case 2:
        rgb = {0, c, x};
        break;
    case 3:
        rgb = {0, x, c};
        break;
    case 4:
        rgb = {x, 0, c};
        break;
    default:
        rgb = {c, 0, x};
        break;
    }
    return {rgb.r + m, rgb.g + m, rgb.b + m};
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

void drawNumber(cairo_t* cr, int number, double centreX, double centreY, double block) {
    // A minus sign would index outside kDigits, so negative numbers are drawn as 0.
    std::string digits = std::to_string(std::max(0, number));
    // A digit is five blocks wide and is followed by one empty column. The last digit needs no
    // such column, hence the "- block" below: two digits span 2 * 6 - 1 = 11 blocks and start 5.5
    // blocks left of the centre.
    double glyphWidth = 6 * block;
    double left = centreX - (glyphWidth * double(digits.size()) - block) / 2;
    double top = centreY - 3.5 * block;
    double gap = block * 0.08;
    for (int pass = 0; pass < 2; ++pass) {
        // A dark shadow first so that the white blocks stand out on any background.
        double shift = pass == 0 ? block * 0.15 : 0;
        if (pass == 0)
            cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
        else
            cairo_set_source_rgb(cr, 1, 1, 1);
        for (size_t i = 0; i < digits.size(); ++i) {
            const auto& glyph = kDigits[size_t(digits[i] - '0')];
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (glyph[size_t(row)][column] == '#')
                        cairo_rectangle(cr, left + double(i) * glyphWidth + column * block + shift,
                                        top + row * block + shift, block - gap, block - gap);
        }
        // Fills all digits of this pass at once and clears the path, so the white pass does not
        // paint the shadow's blocks again.
        cairo_fill(cr);
    }
}

} // namespace

bool PhotoPainter::paint(imageio::PixelBuffer& stored, const PhotoPlan& plan) {
    // The surface uses the buffer's own rows, so their stride must be the one Cairo computes for
    // this width. For a width it cannot handle Cairo returns -1, which fails the comparison as
    // well.
    if (stored.size() != plan.storedSize() || !stored.size().isPositive() ||
        cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, stored.width()) != stored.stride())
        return false;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create_for_data(
        stored.data(), CAIRO_FORMAT_ARGB32, stored.width(), stored.height(), stored.stride()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;

    // The upright size, not the stored one: the transform below maps it onto the stored pixels.
    const double w = plan.width;
    const double h = plan.height;
    const double side = std::min(w, h);
    if (plan.orientation == 6) {
        // Shown turned 90 degrees clockwise, so store the upright picture turned 90 degrees
        // counter-clockwise: upright (x, y) lands on stored (y, w - x).
        cairo_matrix_t upright;
        // Gives x' = y and y' = w - x. With w = 3024, the upright top left corner (0, 0) lands on
        // stored (0, 3024), the bottom left, and the upright top right (3024, 0) lands on stored
        // (0, 0).
        cairo_matrix_init(&upright, 0, -1, 1, 0, 0, w);
        cairo_set_matrix(cr, &upright);
    }

    Colour light = fromHsv(plan.hue, 0.7, 0.95);
    Colour dark = fromHsv(plan.hue + 40, 0.85, 0.4);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(gradient, 0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, dark.r, dark.g, dark.b);
    cairo_set_source(cr, gradient);
    // The gradient is opaque and continues past its end points, so this replaces whatever the
    // buffer held before.
    cairo_paint(cr);
    // The context keeps its own reference to the pattern, so ours can go now.
    cairo_pattern_destroy(gradient);

    Colour accent = fromHsv(plan.hue + 180, 0.6, 0.9);
    cairo_set_source_rgba(cr, accent.r, accent.g, accent.b, 0.8);
    cairo_set_line_width(cr, side * 0.05);
    // The path is empty here; a current point left over would be joined to the ring by a line.
    // With the line's half width the ring reaches 0.225 of the shorter side from its centre, so it
    // ends at 0.945 of the width at most and stays clear of the edges.
    cairo_arc(cr, w * 0.72, h * 0.25, side * 0.2, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
    cairo_arc(cr, w * 0.25, h * 0.8, side * 0.16, 0, 2 * M_PI);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, side * kTagInset, side * kTagInset, side * kTagSide, side * kTagSide);
    cairo_fill(cr);

    // A fourteenth of the shorter side per block makes the seven rows half that side high: 240
    // pixels for a 640 x 480 photo.
    drawNumber(cr, plan.number, w / 2, h / 2, side * 0.5 / 7);

    // Completes pending drawing before the caller reads the pixels directly. A Cairo context keeps
    // its first error, so the one status check below covers all the drawing calls above.
    cairo_surface_flush(surface.get());
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

} // namespace lumsim
