#include <UIKit/Symbols/SymbolArtwork.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using uikit::SymbolArtwork;

// An ARGB32 canvas to draw symbols on, read back pixel by pixel.
class Canvas {
public:
    Canvas(int width, int height, uint32_t background = 0)
        : _surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          _cr(cairo_create(_surface)) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, background);
        cairo_surface_mark_dirty(_surface);
    }
    ~Canvas() {
        cairo_destroy(_cr);
        cairo_surface_destroy(_surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return _cr; }
    int width() const { return cairo_image_surface_get_width(_surface); }
    int height() const { return cairo_image_surface_get_height(_surface); }
    uint32_t at(int x, int y) const {
        cairo_surface_flush(_surface);
        const unsigned char* row =
            cairo_image_surface_get_data(_surface) + y * cairo_image_surface_get_stride(_surface);
        return reinterpret_cast<const uint32_t*>(row)[x];
    }

private:
    void set(int x, int y, uint32_t argb) {
        unsigned char* row =
            cairo_image_surface_get_data(_surface) + y * cairo_image_surface_get_stride(_surface);
        reinterpret_cast<uint32_t*>(row)[x] = argb;
    }
    cairo_surface_t* _surface;
    cairo_t* _cr;
};

uint32_t alphaOf(uint32_t argb) {
    return argb >> 24;
}

constexpr CGColor kRed{1, 0, 0, 1};

TEST(SymbolArtworkTest, EverySystemSymbolHasArtworkOfAboutTextSize) {
    // The names the system and the hosts ask for.
    const char* required[] = {
        "power",        "xmark",          "checkmark",     "photo.fill.on.rectangle.fill",
        "timer",        "1.square.fill",  "app.fill",      "circle.fill",
        "book.fill",    "gearshape.fill", "chevron.right", "play.rectangle.fill",
        "chevron.left", "sun.max.fill",   "photo",         "trash",
        "moon"};
    for (const char* name : required) {
        SCOPED_TRACE(name);
        const SymbolArtwork* artwork = SymbolArtwork::named(name);
        ASSERT_NE(artwork, nullptr);
        EXPECT_EQ(artwork->name(), name);
    }
    std::set<std::string_view> seen;
    for (std::string_view name : SymbolArtwork::names()) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(seen.insert(name).second) << "named twice";
        const SymbolArtwork* artwork = SymbolArtwork::named(name);
        ASSERT_NE(artwork, nullptr);
        EXPECT_GE(artwork->size().width, 14);
        EXPECT_LE(artwork->size().width, 26);
        EXPECT_GE(artwork->size().height, 14);
        EXPECT_LE(artwork->size().height, 20);
    }
    for (const char* unknown : {"", "Power", "xmark ", "photo.fill", "gearshape"}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(SymbolArtwork::named(unknown), nullptr);
    }
}

TEST(SymbolArtworkTest, DrawsOnlyInsideItsRectInTheGivenColour) {
    // Each symbol drawn at 4x into a rect with a 10-pixel margin: something is painted, nothing
    // lands in the margin, and every painted pixel is the colour given (premultiplied red).
    for (std::string_view name : SymbolArtwork::names()) {
        SCOPED_TRACE(std::string(name));
        const SymbolArtwork* artwork = SymbolArtwork::named(name);
        const double w = artwork->size().width * 4, h = artwork->size().height * 4;
        Canvas canvas(int(w) + 20, int(h) + 20);
        artwork->draw(canvas.cr(), CGRect{{10, 10}, {w, h}}, kRed);
        int painted = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const uint32_t p = canvas.at(x, y);
                if (!alphaOf(p)) continue;
                ++painted;
                ASSERT_TRUE(x >= 10 && y >= 10 && x < 10 + w && y < 10 + h) << x << "," << y;
                ASSERT_EQ((p >> 16) & 0xff, alphaOf(p));
                ASSERT_EQ(p & 0xffff, 0u);
            }
        }
        // A clock's second hand, a layer over its face, is the least of them.
        EXPECT_GT(painted, int(w * h / 50));
        EXPECT_LT(painted, int(w * h));
    }
}

// A symbol's coverage as a 0/1 mask of kMaskSide x kMaskSide pixels: its canvas fitted in and
// centred, a pixel counting as painted from half coverage up.
constexpr int kMaskSide = 48;

std::vector<bool> maskOf(const SymbolArtwork& artwork) {
    const CGSize size = artwork.size();
    const double k = kMaskSide / std::max(size.width, size.height);
    const double w = size.width * k, h = size.height * k;
    Canvas canvas(kMaskSide, kMaskSide);
    artwork.draw(canvas.cr(), CGRect{{(kMaskSide - w) / 2, (kMaskSide - h) / 2}, {w, h}}, kRed);
    std::vector<bool> mask(size_t(kMaskSide * kMaskSide));
    for (int y = 0; y < kMaskSide; ++y)
        for (int x = 0; x < kMaskSide; ++x)
            mask[size_t(y * kMaskSide + x)] = alphaOf(canvas.at(x, y)) >= 128;
    return mask;
}

size_t paintedCount(const std::vector<bool>& mask) {
    return size_t(std::count(mask.begin(), mask.end(), true));
}

TEST(SymbolArtworkTest, EverySymbolPaintsAPictureOfItsOwn) {
    // Every symbol against every other, fitted to one size: the pixels painted by one and not
    // the other, as a share of the larger of the two, must be a visible part of the picture, so
    // no symbol is a copy or a near copy of another (a disc and a clock face cut out of a disc
    // differ by the face's hands and ticks).
    constexpr double kMinPainted = 0.015;
    constexpr double kMinDifference = 0.08;
    struct Picture {
        std::string_view name;
        std::vector<bool> mask;
        size_t painted;
    };
    std::vector<Picture> pictures;
    for (std::string_view name : SymbolArtwork::names()) {
        std::vector<bool> mask = maskOf(*SymbolArtwork::named(name));
        const size_t painted = paintedCount(mask);
        EXPECT_GE(double(painted), kMinPainted * kMaskSide * kMaskSide) << name << " is empty";
        pictures.push_back({name, std::move(mask), painted});
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (size_t j = i + 1; j < pictures.size(); ++j) {
            size_t differing = 0;
            for (size_t p = 0; p < pictures[i].mask.size(); ++p)
                differing += pictures[i].mask[p] != pictures[j].mask[p];
            const double share =
                double(differing) /
                double(std::max<size_t>(1, std::max(pictures[i].painted, pictures[j].painted)));
            EXPECT_GE(share, kMinDifference) << pictures[i].name << " and " << pictures[j].name
                                             << " are nearly the same picture";
        }
    }
}

TEST(SymbolArtworkTest, ShapesLandWhereTheArtworkPutsThem) {
    // Points in canvas points (drawn at 4x): one the symbol must cover, one it must leave clear.
    struct Row {
        const char* name;
        double paintedX, paintedY;
        double clearX, clearY;
    } rows[] = {
        {"circle.fill", 8.5, 8.5, 0.8, 0.8},
        {"app.fill", 8.5, 1.5, 0.2, 0.2},
        {"1.square.fill", 3, 3, 9, 9}, // the figure is cut out of the square
        {"xmark", 8, 8, 8, 2},         // the cross, not its top edge
        {"checkmark", 6.5, 13.2, 2, 2},
        {"power", 8.5, 5, 4.5, 10}, // the bar; inside the ring is empty
        {"timer", 8.5, 9.6, 6, 12},
        {"photo.fill.on.rectangle.fill", 22, 2, 5.2, 8.9}, // back card; the sun is cut out
        {"photo", 7, 6, 7, 8.8},                           // the sun; the sky below it is open
        {"trash", 8.5, 3.8, 7.2, 11},                      // the lid; between the ribs is open
        {"moon", 3, 10, 12, 5},                            // the crescent; its bite is cut out
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SymbolArtwork* artwork = SymbolArtwork::named(row.name);
        ASSERT_NE(artwork, nullptr);
        Canvas canvas(int(artwork->size().width * 4), int(artwork->size().height * 4));
        artwork->draw(canvas.cr(),
                      CGRect{{0, 0}, {artwork->size().width * 4, artwork->size().height * 4}},
                      kRed);
        EXPECT_EQ(alphaOf(canvas.at(int(row.paintedX * 4), int(row.paintedY * 4))), 255u);
        EXPECT_EQ(alphaOf(canvas.at(int(row.clearX * 4), int(row.clearY * 4))), 0u);
    }
}

TEST(SymbolArtworkTest, CutOutsShowWhatWasUnderneathAndStateIsRestored) {
    const SymbolArtwork* one = SymbolArtwork::named("1.square.fill");
    const uint32_t blue = 0xff0000ff;
    Canvas canvas(68, 68, blue);
    cairo_t* cr = canvas.cr();
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_set_line_width(cr, 7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_matrix_t before;
    cairo_get_matrix(cr, &before);

    one->draw(cr, CGRect{{0, 0}, {68, 68}}, kRed);

    EXPECT_EQ(canvas.at(36, 36), blue);        // inside the cut-out figure
    EXPECT_EQ(canvas.at(12, 12), 0xffff0000u); // the square
    cairo_matrix_t after;
    cairo_get_matrix(cr, &after);
    EXPECT_EQ(after.xx, before.xx);
    EXPECT_EQ(after.x0, before.x0);
    EXPECT_EQ(cairo_get_line_width(cr), 7);
    EXPECT_EQ(cairo_get_line_cap(cr), CAIRO_LINE_CAP_SQUARE);
    EXPECT_EQ(cairo_get_operator(cr), CAIRO_OPERATOR_OVER);
    double r, g, b, a;
    ASSERT_EQ(cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(r, 0);
}

TEST(SymbolArtworkTest, AlphaAndStretchingApplyToTheWholeSymbol) {
    const SymbolArtwork* circle = SymbolArtwork::named("circle.fill");
    {
        SCOPED_TRACE("half alpha");
        Canvas canvas(68, 68);
        circle->draw(canvas.cr(), CGRect{{0, 0}, {68, 68}}, CGColor{1, 0, 0, 0.5});
        EXPECT_NEAR(double(alphaOf(canvas.at(34, 34))), 128, 1);
    }
    {
        SCOPED_TRACE("stretched to a wide rect");
        Canvas canvas(200, 40);
        circle->draw(canvas.cr(), CGRect{{0, 0}, {200, 40}}, kRed);
        EXPECT_EQ(alphaOf(canvas.at(10, 20)), 255u); // the ellipse reaches near the sides
        EXPECT_EQ(alphaOf(canvas.at(100, 2)), 255u);
        EXPECT_EQ(alphaOf(canvas.at(3, 3)), 0u);
    }
    {
        SCOPED_TRACE("empty and broken rects");
        Canvas canvas(20, 20);
        circle->draw(canvas.cr(), CGRect{{0, 0}, {0, 20}}, kRed);
        circle->draw(canvas.cr(), CGRect{{0, 0}, {-20, 20}}, kRed);
        circle->draw(canvas.cr(), CGRect{{0, 0}, {std::nan(""), 20}}, kRed);
        circle->draw(nullptr, CGRect{{0, 0}, {20, 20}}, kRed);
        EXPECT_EQ(alphaOf(canvas.at(10, 10)), 0u);
    }
}

} // namespace
