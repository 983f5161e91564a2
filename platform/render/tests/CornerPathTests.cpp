#include <render/detail/CairoHandles.h>
#include <render/detail/CornerPath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using render::detail::ContextHandle;
using render::detail::CornerCurve;
using render::detail::CornerPath;
using render::detail::SurfaceHandle;

struct Point {
    double x, y;
};

// The outline, flattened into line segments.
std::vector<Point> flattened(CGRect rect, double radius, CornerCurve curve) {
    SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    ContextHandle cr(cairo_create(surface.get()));
    cairo_set_tolerance(cr.get(), 0.001);
    CornerPath::add(cr.get(), rect, radius, curve);
    cairo_path_t* path = cairo_copy_path_flat(cr.get());
    std::vector<Point> points;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t& d = path->data[i];
        if (d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO)
            points.push_back({path->data[i + 1].point.x, path->data[i + 1].point.y});
    }
    cairo_path_destroy(path);
    return points;
}

// Area of the filled outline, from its coverage at 4x.
double filledArea(CGRect rect, double radius, CornerCurve curve) {
    const int w = int(std::ceil(rect.size.width * 4)), h = int(std::ceil(rect.size.height * 4));
    SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
    ContextHandle cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), 4, 4);
    CornerPath::add(cr.get(), rect, radius, curve);
    cairo_fill(cr.get());
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum += data[y * stride + x] / 255.0;
    return sum / 16;
}

TEST(CornerPathTest, OutlineStaysInsideTheRectangle) {
    struct Row {
        const char* name;
        CGRect rect;
        double radius;
        CornerCurve curve;
    } rows[] = {
        {"circular card", {{10, 20}, {120, 80}}, 16, CornerCurve::Circular},
        {"continuous card", {{10, 20}, {120, 80}}, 16, CornerCurve::Continuous},
        {"continuous, radius past half", {{0, 0}, {60, 40}}, 35, CornerCurve::Continuous},
        {"continuous, smoothing clamped", {{0, 0}, {60, 40}}, 15, CornerCurve::Continuous},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Point> points = flattened(row.rect, row.radius, row.curve);
        ASSERT_GT(points.size(), 8u);
        for (const Point& p : points) {
            EXPECT_GE(p.x, row.rect.origin.x - 1e-6);
            EXPECT_LE(p.x, row.rect.origin.x + row.rect.size.width + 1e-6);
            EXPECT_GE(p.y, row.rect.origin.y - 1e-6);
            EXPECT_LE(p.y, row.rect.origin.y + row.rect.size.height + 1e-6);
        }
    }
}

// The straight part of the top edge ends where the corner's curve begins: one radius from the
// corner for circular corners, 1.528 radii for continuous ones, less when clamped to half a side.
TEST(CornerPathTest, StraightEdgeEndsWhereTheCornerCurveBegins) {
    struct Row {
        const char* name;
        CGRect rect;
        double radius;
        CornerCurve curve;
        double extent;
    } rows[] = {
        {"circular", {{0, 0}, {200, 100}}, 20, CornerCurve::Circular, 20},
        {"continuous", {{0, 0}, {200, 100}}, 20, CornerCurve::Continuous, 30.56},
        {"continuous clamped to half the height",
         {{0, 0}, {200, 100}},
         40,
         CornerCurve::Continuous,
         50},
        {"circular radius clamped", {{0, 0}, {200, 100}}, 80, CornerCurve::Circular, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(CornerPath::curveExtent(row.rect, row.radius, row.curve), row.extent, 0.01);
        // The outline starts on the top edge where the top-left corner's curve ends, and runs
        // straight to where the top-right one's begins.
        SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
        ContextHandle cr(cairo_create(surface.get()));
        CornerPath::add(cr.get(), row.rect, row.radius, row.curve);
        cairo_path_t* path = cairo_copy_path(cr.get());
        ASSERT_GE(path->num_data, 4);
        ASSERT_EQ(path->data[0].header.type, CAIRO_PATH_MOVE_TO);
        ASSERT_EQ(path->data[2].header.type, CAIRO_PATH_LINE_TO);
        EXPECT_NEAR(path->data[1].point.x, row.extent, 0.01);
        EXPECT_NEAR(path->data[1].point.y, 0, 1e-9);
        EXPECT_NEAR(path->data[3].point.x, row.rect.size.width - row.extent, 0.01);
        EXPECT_NEAR(path->data[3].point.y, 0, 1e-9);
        cairo_path_destroy(path);
        // Just inside the curve's start the outline has left the edge: a point a hair below the
        // edge is outside the shape there, while it is inside along the straight part.
        const auto inside = [&](double x, double y) {
            CornerPath::add(cr.get(), row.rect, row.radius, row.curve);
            const bool in = cairo_in_fill(cr.get(), x, y);
            cairo_new_path(cr.get());
            return in;
        };
        EXPECT_TRUE(inside(row.extent + 0.5, 0.05));
        EXPECT_FALSE(inside(row.extent * 0.5, 0.05));
    }
}

TEST(CornerPathTest, AreasMatchTheGeometry) {
    const CGRect card{{0, 0}, {100, 60}};
    const double r = 12;
    const double circular = filledArea(card, r, CornerCurve::Circular);
    // Four quarter circles cut (4 - pi) r^2 from the rectangle.
    EXPECT_NEAR(circular, 100 * 60 - (4 - M_PI) * r * r, 6);
    // The continuous curve starts further out, so it cuts a little more, but far less than a
    // circle of 1.528 r would.
    const double continuous = filledArea(card, r, CornerCurve::Continuous);
    EXPECT_LT(continuous, circular - 2);
    EXPECT_GT(continuous, 100 * 60 - (4 - M_PI) * (1.528 * r) * (1.528 * r));
    // At the largest radius a square becomes a circle, whichever the curve.
    const CGRect square{{0, 0}, {40, 40}};
    for (CornerCurve curve : {CornerCurve::Circular, CornerCurve::Continuous})
        EXPECT_NEAR(filledArea(square, 20, curve), M_PI * 400, 4);
    EXPECT_NEAR(filledArea(card, 0, CornerCurve::Continuous), 6000, 0.5);
}

TEST(CornerPathTest, ContinuousCornerHasNoKinks) {
    // Consecutive flattened segments turn by small angles only: the Béziers meet the edges and
    // the arc with matching tangents.
    const std::vector<Point> points = flattened({{0, 0}, {120, 80}}, 20, CornerCurve::Continuous);
    double worst = 0;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const double ax = points[i].x - points[i - 1].x, ay = points[i].y - points[i - 1].y;
        const double bx = points[i + 1].x - points[i].x, by = points[i + 1].y - points[i].y;
        if (std::hypot(ax, ay) < 1e-9 || std::hypot(bx, by) < 1e-9) continue;
        worst = std::max(worst, std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by)));
    }
    EXPECT_LT(worst, 0.1);
}

TEST(CornerPathTest, DegenerateInputAddsNothingOrARectangle) {
    SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    ContextHandle cr(cairo_create(surface.get()));
    CornerPath::add(cr.get(), {{0, 0}, {0, 10}}, 4, CornerCurve::Continuous);
    CornerPath::add(cr.get(), {{0, 0}, {NAN, 10}}, 4, CornerCurve::Continuous);
    EXPECT_FALSE(cairo_has_current_point(cr.get()));
    EXPECT_EQ(CornerPath::clampedRadius({{0, 0}, {10, 10}}, NAN), 0);
    EXPECT_EQ(CornerPath::clampedRadius({{0, 0}, {10, 10}}, -3), 0);
    EXPECT_EQ(flattened({{0, 0}, {10, 10}}, 0, CornerCurve::Continuous).size(), 5u);
}

} // namespace
