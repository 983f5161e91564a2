// Paints the settings bundle's artwork: hero.png, a cover of three home-screen pages each with a
// wallpaper of its own, and icon.png, a round icon of stacked pages. Our own drawing, in code, so
// the images can be made again: paint_prefs_assets DIR writes both into DIR.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct Colour {
    double r, g, b;
};

// Fills the current path and uses it up, so the caller must lay down a path first and build a new
// one for its next shape.
void gradientFill(cairo_t* cr, double x0, double y0, double x1, double y1, Colour from, Colour to) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    cairo_pattern_add_color_stop_rgb(p, 0, from.r, from.g, from.b);
    cairo_pattern_add_color_stop_rgb(p, 1, to.r, to.g, to.b);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // The context holds its own reference to the pattern after cairo_set_source, so this gives up
    // only the reference made here.
    cairo_pattern_destroy(p);
}

// Traces the corners clockwise from the top right. Cairo joins each arc to the end of the last
// with a straight line, which gives the sides; the new sub-path stops it from drawing a line from
// an earlier point to the first corner.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// One phone page: its own wallpaper, a hill line, and a grid of icon squares.
void paintPage(cairo_t* cr, double x, double y, double w, double h, Colour top, Colour bottom,
               double hill) {
    // The clip keeps the wallpaper, hill and squares inside the rounded shape, and the save lets
    // it be lifted again before the border is drawn.
    cairo_save(cr);
    roundedRect(cr, x, y, w, h, w * 0.12);
    cairo_clip(cr);
    cairo_rectangle(cr, x, y, w, h);
    gradientFill(cr, x, y, x, y + h, top, bottom);
    // hill is a fraction of the height measured from the top, so a larger value puts the line
    // lower. With h = 520 and hill = 0.7 it starts 364 below the top and ends at 0.65, which is
    // 338 below.
    cairo_move_to(cr, x, y + h * hill);
    cairo_curve_to(cr, x + w * 0.3, y + h * (hill - 0.12), x + w * 0.7, y + h * (hill + 0.1), x + w,
                   y + h * (hill - 0.05));
    cairo_line_to(cr, x + w, y + h);
    cairo_line_to(cr, x, y + h);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    cairo_fill(cr);
    // The grid is sized from the width alone. For w = 250 a cell is 62.5 wide and its square 37.5,
    // with 12.5 left on each side; rows are 71.875 apart.
    const double cell = w / 4;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            roundedRect(cr, x + col * cell + cell * 0.2, y + h * 0.1 + row * cell * 1.15,
                        cell * 0.6, cell * 0.6, cell * 0.15);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
            cairo_fill(cr);
        }
    // A stroke lies half outside its path, so under the clip the border would lose its outer half:
    // 3.125 of 6.25 for w = 250.
    cairo_restore(cr);
    roundedRect(cr, x, y, w, h, w * 0.12);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, w * 0.025);
    cairo_stroke(cr);
}

bool writePng(cairo_surface_t* surface, const std::string& path) {
    // Cairo returns an error object, not null, when it cannot create a surface, so that failure
    // also shows up here.
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "paint_prefs_assets: could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool paintHero(const std::string& path) {
    const int w = 1170, h = 780;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_rectangle(cr, 0, 0, w, h);
    gradientFill(cr, 0, 0, w, h, {0.16, 0.12, 0.36}, {0.05, 0.45, 0.55});
    // Soft light behind the pages.
    cairo_pattern_t* glow =
        cairo_pattern_create_radial(w / 2.0, h / 2.0, 0, w / 2.0, h / 2.0, w * 0.5);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.25);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    const double pw = 250, ph = 520, py = (h - ph) / 2;
    paintPage(cr, w / 2.0 - pw * 1.75, py + 30, pw, ph, {0.98, 0.62, 0.35}, {0.85, 0.25, 0.40},
              0.7);
    paintPage(cr, w / 2.0 + pw * 0.75, py + 30, pw, ph, {0.35, 0.80, 0.55}, {0.10, 0.45, 0.40},
              0.65);
    paintPage(cr, w / 2.0 - pw / 2, py - 10, pw, ph, {0.45, 0.70, 0.98}, {0.30, 0.25, 0.80}, 0.72);
    cairo_destroy(cr);
    const bool ok = writePng(s, path);
    cairo_surface_destroy(s);
    return ok;
}

bool paintIcon(const std::string& path) {
    const int size = 180;
    // An ARGB32 surface starts fully transparent and only the disc is filled, so the corners
    // outside the circle stay clear.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0, 0, 2 * M_PI);
    gradientFill(cr, 0, 0, size, size, {0.36, 0.30, 0.95}, {0.10, 0.70, 0.80});
    const double pw = 52, ph = 92;
    paintPage(cr, size / 2.0 - pw * 1.05, (size - ph) / 2 + 10, pw, ph, {0.98, 0.62, 0.35},
              {0.85, 0.25, 0.40}, 0.7);
    paintPage(cr, size / 2.0 + pw * 0.05, (size - ph) / 2 + 10, pw, ph, {0.35, 0.80, 0.55},
              {0.10, 0.45, 0.40}, 0.65);
    // Painted last because it overlaps both neighbours: it spans 64 to 116, while they end at 87.4
    // and begin at 92.6.
    paintPage(cr, size / 2.0 - pw / 2, (size - ph) / 2 - 4, pw, ph, {0.45, 0.70, 0.98},
              {0.30, 0.25, 0.80}, 0.72);
    cairo_destroy(cr);
    const bool ok = writePng(s, path);
    cairo_surface_destroy(s);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: paint_prefs_assets DIR (writes DIR/hero.png and DIR/icon.png)\n");
        return 2;
    }
    const std::string dir = argv[1];
    return paintHero(dir + "/hero.png") && paintIcon(dir + "/icon.png") ? 0 : 1;
}
