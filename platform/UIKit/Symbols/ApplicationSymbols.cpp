// The symbols of the system's applications, the glyphs their home-screen icons show, drawn for
// this project. Each is drawn on a design canvas tight around it, about 20 units on its longer
// side, then scaled to the height of 17-point text like every other symbol. An icon shows a glyph
// at about twice its design size, so no line is thinner than about 1.2 units and no gap narrower
// than about 0.8, which keeps every glyph legible at 2x and 3x.
#include <UIKit/Symbols/SymbolLibrary.h>
#include <UIKit/Symbols/SymbolPaths.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace uikit::detail {

namespace {

// Line width in design units, before scaling, shared by the symbols made of plain strokes.
constexpr double kLine = 1.9;

// The point at radius r from (cx, cy). Since y grows downwards, angles run clockwise on screen: 0
// is right, 90 down, 180 left and -90 up. The symbols below rely on this.
Point polar(double cx, double cy, double r, double degrees) {
    return {cx + r * std::cos(radians(degrees)), cy + r * std::sin(radians(degrees))};
}

// A straight segment between two points.
Path segment(Point a, Point b) {
    return polyline({a, b}, false);
}

// A radial tick from radius r1 to r2 at `degrees`.
Path tick(double cx, double cy, double r1, double r2, double degrees) {
    return segment(polar(cx, cy, r1, degrees), polar(cx, cy, r2, degrees));
}

// A star of `points` points, the first pointing up.
Path star(double cx, double cy, double outer, double inner, int points) {
    Path path;
    for (int i = 0; i < 2 * points; ++i) {
        // Even steps lie on the outer radius and odd ones on the inner. With five points each step
        // turns 36 degrees, so the outer ones fall at -90, -18, 54 and so on.
        auto [x, y] = polar(cx, cy, i % 2 ? inner : outer, -90 + 180.0 * i / points);
        path.push_back({i ? SymbolArtwork::PathStep::Line : SymbolArtwork::PathStep::Move, x, y});
    }
    path.push_back({SymbolArtwork::PathStep::Close});
    return path;
}

using Shapes = std::vector<Shape>;

// A pad of the handset: a rounded block on the handle's arc at `degrees`, reaching towards the
// arc's centre.
Path handsetPad(double degrees) {
    // The handle, 3.3 wide at radius 12.3, has its inner edge at 10.65. A pad centred at 10.9 and
    // 4.6 deep reaches in to 8.6, so it stands about 2 units proud of the handle.
    const auto [x, y] = polar(17.5, 2.5, 10.9, degrees);
    // Turning the block about its own centre by the same angle keeps its 4.6 side along the
    // radius.
    return rotated(roundedRect(x - 2.3, y - 2.6, 4.6, 5.2, 1.7), degrees, x, y);
}

// The arc's centre is at the upper right, so 99 to 171 degrees sweeps the lower left. The pads sit
// one degree beyond each end of it.
Shapes phone() {
    // A handset: the handle curves round the lower left, the ear and mouth pieces face the
    // concave side.
    return {
        stroke(3.3, arc(17.5, 2.5, 12.3, 99, 171)),
        fill(handsetPad(172)),
        fill(handsetPad(98)),
    };
}

// Returns a needle of two triangles sharing a base through the centre: the half towards `heading`
// is solid, the opposite half only outlined. Headings use the angles of polar, so -90 points up
// and -45 to the upper right.
Shapes compassNeedle(double cx, double cy, double length, double halfWidth, double heading) {
    const Point tip = polar(cx, cy, length, heading);
    const Point tail = polar(cx, cy, length, heading + 180);
    const Point left = polar(cx, cy, halfWidth, heading - 90);
    const Point right = polar(cx, cy, halfWidth, heading + 90);
    return {
        fill(polyline({tip, right, left}, true)),
        stroke(1.0, polyline({tail, left, right}, true)),
    };
}

Shapes safari() {
    Shapes s{stroke(1.5, circle(10, 10, 9))};
    // Ticks every 15 degrees; each sixth one, at 0, 90, 180 and 270, is longer and heavier.
    for (int i = 0; i < 24; ++i)
        s.push_back(stroke(i % 6 ? 0.7 : 1.2, tick(10, 10, i % 6 ? 6.9 : 6.2, 7.8, 15.0 * i)));
    // The loop keeps the returned vector alive until it ends, so its shapes can be moved out.
    for (Shape& needle : compassNeedle(10, 10, 5.6, 1.9, -45))
        s.push_back(std::move(needle));
    return s;
}

// The tail starts and ends inside the ellipse, so the two fills merge into one outline.
Shapes message() {
    return {
        fill(ellipse(10, 8.2, 9.4, 7.6)),
        fill(PathBuilder()
                 .moveTo(3.6, 12)
                 .curveTo(3.9, 14.4, 2.9, 16.1, 1.2, 17.4)
                 .curveTo(4.4, 17.5, 6.9, 16.3, 8.6, 14.9)
                 .close()
                 .path()),
    };
}

// The beam runs from 6.15 to 17.85, half a stem width (0.85) beyond the stems at 7 and 17, so its
// ends are flush with their outer sides. Its slope follows the stem tops; move them together.
Shapes musicNote() {
    return {
        fill(rotated(ellipse(4.4, 16.4, 3.4, 2.5), -22, 4.4, 16.4)),
        fill(rotated(ellipse(14.4, 14.2, 3.4, 2.5), -22, 14.4, 14.2)),
        stroke(1.7, segment({7.0, 16.0}, {7.0, 4.6})),
        stroke(1.7, segment({17.0, 13.8}, {17.0, 2.4})),
        fill(polyline({{6.15, 3.6}, {17.85, 1.0}, {17.85, 4.8}, {6.15, 7.4}}, true)),
    };
}

// The body ends at 15.5 and the lens starts at 16.8, which leaves a gap of 1.3 between them.
Shapes video() {
    return {
        fill(roundedRect(0.5, 2, 15, 13, 3.2)),
        fill(PathBuilder()
                 .moveTo(16.8, 6.4)
                 .lineTo(21.8, 3.2)
                 .curveTo(22.6, 2.7, 23.5, 3.1, 23.5, 4.1)
                 .lineTo(23.5, 12.9)
                 .curveTo(23.5, 13.9, 22.6, 14.3, 21.8, 13.8)
                 .lineTo(16.8, 10.6)
                 .close()
                 .path()),
    };
}

// Shapes apply in order, an erase clearing what was drawn before it. Here the radius 5.0 hole
// comes before the 3.4 disc, leaving a clear ring 1.6 wide round the lens; swapped, the lens would
// vanish.
Shapes camera() {
    return {
        fill(roundedRect(0.5, 3.6, 21, 14.4, 3.2)),
        fill(roundedRect(6.6, 1.2, 8.8, 5, 1.6)),
        erase(circle(11, 10.8, 5.0)),
        fill(circle(11, 10.8, 3.4)),
        erase(circle(17.8, 7.0, 1.1)),
    };
}

// The flap and folds are cut from the solid body and mirror each other about x = 11. The lower
// folds stop just under the flap instead of meeting in the middle.
Shapes envelope() {
    return {
        fill(roundedRect(0.5, 0.5, 21, 15, 2.6)),
        eraseStroke(1.4, polyline({{1.8, 2.2}, {11, 9.4}, {20.2, 2.2}}, false)),
        eraseStroke(1.1, segment({1.8, 14.2}, {8.4, 8.4})),
        eraseStroke(1.1, segment({20.2, 14.2}, {13.6, 8.4})),
    };
}

// A dial reading 10:09, its ticks and hands cut out of a disc, so they show the icon's colour.
Shapes clockFace() {
    Shapes s{fill(circle(10, 10, 9.6))};
    for (int i = 0; i < 12; ++i)
        s.push_back(eraseStroke(i % 3 ? 0.8 : 1.2, tick(10, 10, i % 3 ? 7.6 : 6.8, 8.6, 30.0 * i)));
    // Clock angles start at the top, hence the -90. The hour hand moves 30 degrees an hour,
    // minutes included: 10.15 * 30 - 90 = 214.5. The minute hand moves 6 a minute: 54 - 90 = -36.
    // Dividing by 60.0 avoids integer division, which would lose the nine minutes.
    const double hour = (10 + 9 / 60.0) * 30 - 90, minute = 9 * 6 - 90;
    s.push_back(eraseStroke(1.5, segment({10, 10}, polar(10, 10, 4.6, hour))));
    s.push_back(eraseStroke(1.2, segment({10, 10}, polar(10, 10, 7.0, minute))));
    // Wider than the radius 1.0 hub of clockSecondHand, so a clear rim of 0.3 shows round that
    // hub.
    s.push_back(erase(circle(10, 10, 1.3)));
    return s;
}

// The second hand of clockFace, drawn over it in its own colour.
Shapes clockSecondHand() {
    // Second 36 at 6 degrees each gives 126, towards the lower left. The centre and canvas must
    // stay those of clockFace for the two symbols to line up when overlaid.
    const double second = 36 * 6 - 90;
    return {
        stroke(0.8, segment(polar(10, 10, 2.2, second + 180), polar(10, 10, 8.2, second))),
        fill(circle(10, 10, 1.0)),
    };
}

// The bottom edge repeats the top one 15.2 lower, so the corners at x = 7.2 and 14.8 are joined by
// vertical folds. A fold must move with its corners.
Shapes map() {
    return {
        fill(PathBuilder()
                 .moveTo(0.5, 3.8)
                 .lineTo(7.2, 1)
                 .lineTo(14.8, 3.8)
                 .lineTo(21.5, 1)
                 .lineTo(21.5, 16.2)
                 .lineTo(14.8, 19)
                 .lineTo(7.2, 16.2)
                 .lineTo(0.5, 19)
                 .close()
                 .path()),
        eraseStroke(1.0, segment({7.2, 1}, {7.2, 16.2})),
        eraseStroke(1.0, segment({14.8, 3.8}, {14.8, 19})),
    };
}

Shapes sun() {
    Shapes s{fill(circle(10, 10, 4.5))};
    // Eight rays, 45 degrees apart, start 2.4 units outside the disc's edge.
    for (int i = 0; i < 8; ++i)
        s.push_back(stroke(kLine, tick(10, 10, 6.9, 8.9, 45.0 * i)));
    return s;
}

// The base bar ends at y = 15.4 and no circle reaches below that (14.8, 14.0 and 15.4), which
// keeps the underside flat. Its corner radius is half its height, so its ends are round.
Shapes cloud() {
    return {
        fill(circle(7.4, 10.2, 4.6)),
        fill(circle(13.4, 7.6, 6.4)),
        fill(circle(19.2, 11.2, 4.2)),
        fill(roundedRect(2.8, 9.6, 20.6, 5.8, 2.9)),
    };
}

Shapes listBullet() {
    Shapes s;
    for (int i = 0; i < 3; ++i) {
        // Rows at 2.5, 8 and 13.5, centred on the canvas height of 16.
        const double y = 2.5 + 5.5 * i;
        s.push_back(fill(circle(2.3, y, 2.0)));
        s.push_back(stroke(kLine, segment({7.2, y}, {20.8, y})));
    }
    return s;
}

// A writing pad, its lines cut out.
Shapes noteText() {
    Shapes s{fill(roundedRect(0.5, 0.5, 19, 19, 3.4))};
    // A full-width cut that parts the pad's header from the page below.
    s.push_back(erase(roundedRect(0.5, 5.2, 19, 1.0, 0)));
    for (int i = 0; i < 3; ++i) {
        const double y = 9.4 + 3.4 * i;
        // The last line is shorter, like the end of a paragraph.
        s.push_back(eraseStroke(1.2, segment({4.2, y}, {i == 2 ? 11.5 : 15.8, y})));
    }
    return s;
}

// The arrowhead's corner lies almost on the end of the trend line, so the two strokes join there;
// move both together.
Shapes chartUptrend() {
    return {
        stroke(kLine, polyline({{1.5, 15.5}, {6.5, 9.5}, {10.5, 12.5}, {18, 3.5}}, false)),
        stroke(kLine, polyline({{13.6, 3.4}, {18.2, 3.2}, {18.4, 7.8}}, false)),
        stroke(1.2, segment({1.2, 19}, {18.8, 19})),
    };
}

// The order builds the overlap: the back page is filled, an area larger than the front page is
// erased from it, then the front page is filled. That leaves a gap of 1 between the back page, cut
// at x = 3.6, and the front one at 4.6.
Shapes newspaper() {
    Shapes s{
        fill(roundedRect(0.5, 4.5, 5, 15, 1.8)),
        erase(roundedRect(3.6, 0.3, 18.2, 19.4, 3.2)),
        fill(roundedRect(4.6, 0.5, 16.9, 19, 2.6)),
        erase(roundedRect(7.3, 3.4, 11.5, 3.6, 0.9)),
    };
    for (int i = 0; i < 3; ++i) {
        const double y = 10 + 2.9 * i;
        s.push_back(eraseStroke(1.2, segment({7.9, y}, {18.2, y})));
    }
    return s;
}

// A stroke is centred on its path, so the 1.9 wide frame spans 0.05 to 23.95 and just fits the 24
// unit canvas. A wider line needs a smaller rectangle.
Shapes television() {
    return {
        stroke(kLine, roundedRect(1, 1, 22, 14, 2.6)),
        stroke(kLine, segment({7, 18.6}, {17, 18.6})),
        fill(PathBuilder().moveTo(10, 5).lineTo(15.5, 8).lineTo(10, 11).close().path()),
    };
}

// End angles above 360 carry the arcs from the lower left over the top to the lower right: 135 to
// 405 is a sweep of 270 degrees. The opening at the bottom leaves room for the body.
Shapes podcast() {
    return {
        fill(circle(10, 8.4, 2.8)),
        fill(PathBuilder()
                 .moveTo(8.4, 12.6)
                 .lineTo(11.6, 12.6)
                 .lineTo(10.9, 19)
                 .lineTo(9.1, 19)
                 .close()
                 .path()),
        stroke(1.7, arc(10, 8.4, 5.6, 135, 405)),
        stroke(1.7, arc(10, 8.4, 8.6, 130, 410)),
    };
}

// A letter A of three sticks, the crossbar wider than the legs.
Shapes appStore() {
    return {
        stroke(2.3, segment({4.2, 17.2}, {11.6, 4.2})),
        stroke(2.3, segment({8.4, 4.2}, {15.8, 17.2})),
        stroke(2.3, segment({2.2, 13}, {17.8, 13})),
    };
}

// Drawn from the bottom tip up the left lobe to the notch at (10, 3.9) and down the right. Each
// point has a mirror whose x adds up to 20 with its own, so edits must be made on both sides.
Shapes heart() {
    return {fill(PathBuilder()
                     .moveTo(10, 18.4)
                     .curveTo(6.8, 15.9, 0.8, 11.8, 0.8, 6.6)
                     .curveTo(0.8, 3.5, 3.1, 1.2, 5.9, 1.2)
                     .curveTo(7.7, 1.2, 9.2, 2.2, 10, 3.9)
                     .curveTo(10.8, 2.2, 12.3, 1.2, 14.1, 1.2)
                     .curveTo(16.9, 1.2, 19.2, 3.5, 19.2, 6.6)
                     .curveTo(19.2, 11.8, 13.2, 15.9, 10, 18.4)
                     .close()
                     .path())};
}

// The door is erased last and runs to 19.0, past the wall's foot at 18.8, so it cuts through the
// bottom edge. Erased earlier, it would be filled by the wall.
Shapes house() {
    return {
        fill(roundedRect(13.6, 2.2, 2.6, 6, 0.6)),
        // Under the roof line, so that no seam shows between them.
        fill(polyline({{4.2, 7.9}, {10, 2.6}, {15.8, 7.9}, {15.8, 18.8}, {4.2, 18.8}}, true)),
        stroke(2.2, polyline({{1.6, 10.2}, {10, 2.6}, {18.4, 10.2}}, false)),
        erase(roundedRect(8.1, 12.4, 3.8, 6.6, 1)),
    };
}

Shapes card() {
    return {
        fill(roundedRect(0.5, 0.5, 21, 14, 2.4)),
    };
}

// The top edge dips from 2.5 to 5.6 in the middle to form the notch. The two arcs round the lower
// corners, their outer reach (19.1 + 2.4 and 2.9 - 2.4) matching the sides at 21.5 and 0.5.
Shapes walletPocket() {
    return {fill(PathBuilder()
                     .moveTo(0.5, 2.5)
                     .lineTo(6.8, 2.5)
                     .curveTo(8.2, 2.5, 8.6, 5.6, 11, 5.6)
                     .curveTo(13.4, 5.6, 13.8, 2.5, 15.2, 2.5)
                     .lineTo(21.5, 2.5)
                     .arcTo(19.1, 11.6, 2.4, 0, 90)
                     .arcTo(2.9, 11.6, 2.4, 90, 180)
                     .close()
                     .path())};
}

// A gear of twelve teeth with three spokes to its hub.
Shapes gear() {
    Shapes s{fill(circle(10, 10, 7.8))};
    for (int i = 0; i < 12; ++i)
        s.push_back(stroke(2.3, tick(10, 10, 7.4, 8.9, 30.0 * i + 15)));
    // From here the order matters: the inside is emptied down to a rim, then the inner ring,
    // spokes and hub are drawn in it. The spokes start at the very centre, so the axle hole has to
    // be erased after them.
    s.push_back(erase(circle(10, 10, 5.6)));
    s.push_back(stroke(1.3, circle(10, 10, 4.6)));
    for (int i = 0; i < 3; ++i)
        s.push_back(stroke(1.3, tick(10, 10, 0, 4.6, 120.0 * i - 90)));
    s.push_back(fill(circle(10, 10, 2.3)));
    s.push_back(erase(circle(10, 10, 1.0)));
    return s;
}

// Plus, minus, times and equals in a two-by-two grid.
Shapes calculatorKeys() {
    return {
        stroke(kLine, segment({2.2, 5}, {7.8, 5})),
        stroke(kLine, segment({5, 2.2}, {5, 7.8})),
        stroke(kLine, segment({12.2, 5}, {17.8, 5})),
        stroke(kLine, segment({3, 13}, {7, 17})),
        stroke(kLine, segment({7, 13}, {3, 17})),
        stroke(kLine, segment({12.2, 13.4}, {17.8, 13.4})),
        stroke(kLine, segment({12.2, 16.6}, {17.8, 16.6})),
    };
}

Shapes waveform() {
    constexpr std::array<double, 11> heights{3, 7, 11, 16, 9, 18, 12, 7, 13, 6, 3};
    Shapes s;
    for (size_t i = 0; i < heights.size(); ++i) {
        const double x = 1 + 2 * double(i), h = heights[i] / 2;
        // Each bar is centred on y = 10 and drawn 0.6 short at both ends, about half the line
        // width. A height of 18 gives 1.6 to 18.4. Heights must stay above 1.2, or the ends would
        // cross.
        s.push_back(stroke(1.25, segment({x, 10 - h + 0.6}, {x, 10 + h - 0.6})));
    }
    return s;
}

Shapes compassDial() {
    Shapes s{stroke(1.3, circle(10, 10, 9))};
    // Even ticks, at the four quarter turns, are longer and heavier than the diagonal ones between
    // them.
    for (int i = 0; i < 8; ++i)
        s.push_back(stroke(i % 2 ? 0.8 : 1.3, tick(10, 10, i % 2 ? 7.0 : 6.2, 7.8, 45.0 * i)));
    for (Shape& needle : compassNeedle(10, 10, 5.2, 1.7, -90))
        s.push_back(std::move(needle));
    return s;
}

// The shoulders start at 11.8, below the head's lowest point at 10.6, so the two stay apart.
Shapes person() {
    return {
        fill(circle(10, 6.4, 4.2)),
        fill(PathBuilder()
                 .moveTo(1.6, 19.4)
                 .curveTo(1.6, 14.2, 5.4, 11.8, 10, 11.8)
                 .curveTo(14.6, 11.8, 18.4, 14.2, 18.4, 19.4)
                 .close()
                 .path()),
    };
}

// With their line widths the rings cover 7.85 to 9.55 and 4.05 to 5.75, leaving nearly equal gaps
// of 2.1 between rings and disc.
Shapes target() {
    return {
        stroke(1.7, circle(10, 10, 8.7)),
        stroke(1.7, circle(10, 10, 4.9)),
        fill(circle(10, 10, 1.9)),
    };
}

// The glass is mirrored about x = 10 and ends flat at 14.4; the two shortening bars beneath form
// the base.
Shapes lightbulb() {
    return {
        fill(PathBuilder()
                 .moveTo(6.4, 13.2)
                 .curveTo(4.4, 11.6, 3.2, 9.7, 3.2, 7.4)
                 .curveTo(3.2, 3.6, 6.3, 0.7, 10, 0.7)
                 .curveTo(13.7, 0.7, 16.8, 3.6, 16.8, 7.4)
                 .curveTo(16.8, 9.7, 15.6, 11.6, 13.6, 13.2)
                 .lineTo(13.6, 14.4)
                 .lineTo(6.4, 14.4)
                 .close()
                 .path()),
        stroke(1.5, segment({7, 16.6}, {13, 16.6})),
        stroke(1.5, segment({8, 18.9}, {12, 18.9})),
    };
}

// Two tiles stacked on their corners, a gap between them.
Shapes stackedTiles() {
    const Path upper = rotated(roundedRect(5.2, 2.0, 9.6, 9.6, 2.2), 45, 10, 6.8);
    const Path lower = rotated(roundedRect(5.2, 7.6, 9.6, 9.6, 2.2), 45, 10, 12.4);
    // The lower tile goes first. Erasing a 2.4 wide line along the upper tile's outline clears 1.2
    // on either side of it, and filling the upper tile restores the inner half, so only the outer
    // 1.2 remains as the gap.
    return {
        fill(lower),
        eraseStroke(2.4, upper),
        fill(upper),
    };
}

Shapes ruler() {
    Shapes s{fill(roundedRect(0.5, 6.5, 19, 7, 1.3))};
    for (int i = 0; i < 8; ++i) {
        const double x = 2.8 + 2.06 * i;
        // The marks begin at 6.0, above the ruler's edge at 6.5, so they cut it open. Every other
        // one is longer.
        s.push_back(eraseStroke(0.8, segment({x, 6.0}, {x, i % 2 ? 8.6 : 10.2})));
    }
    // Drawn level and then turned as a whole about the canvas centre, so the marks stay square to
    // the edge. The negative angle raises the right end.
    for (Shape& shape : s)
        shape.path = rotated(shape.path, -38, 10, 10);
    return s;
}

// Two speech bubbles, a letter in the one behind, lines of another script in the one in front.
Shapes speechBubbles() {
    const Path back = PathBuilder()
                          .arcTo(11.6, 3.4, 2.9, -90, 0)
                          .arcTo(11.6, 8.6, 2.9, 0, 90)
                          .lineTo(5.6, 11.5)
                          .lineTo(1.4, 14.4)
                          .lineTo(2.4, 11.2)
                          .arcTo(3.4, 8.6, 2.9, 90, 180)
                          .arcTo(3.4, 3.4, 2.9, 180, 270)
                          .close()
                          .path();
    const Path front = PathBuilder()
                           .arcTo(20.6, 12.3, 2.9, -90, 0)
                           .arcTo(20.6, 15.1, 2.9, 0, 90)
                           .lineTo(21.2, 18)
                           .lineTo(22.8, 19.8)
                           .lineTo(17.6, 18)
                           .arcTo(11.9, 15.1, 2.9, 90, 180)
                           .arcTo(11.9, 12.3, 2.9, 180, 270)
                           .close()
                           .path();
    // The letter is cut while only the back bubble exists. The front outline is then erased 2.2
    // wide, leaving a 1.1 gap round the front bubble once it is filled, and its own lines are cut
    // last. Any other order would fill in a cut or mark the wrong bubble.
    return {
        fill(back),
        eraseStroke(1.3, polyline({{2.8, 8.6}, {5.7, 2.4}, {8.6, 8.6}}, false)),
        eraseStroke(1.1, segment({3.9, 6.6}, {7.5, 6.6})),
        eraseStroke(2.2, front),
        fill(front),
        eraseStroke(1.2, segment({12.2, 12.6}, {20.4, 12.6})),
        eraseStroke(1.2, segment({12.2, 15.4}, {18.0, 15.4})),
    };
}

// The tab overlaps the body, and the line cut at 6.4 across the full width separates the folder's
// back from its front.
Shapes folder() {
    return {
        fill(roundedRect(0.5, 1.0, 9.2, 5.4, 1.8)),
        fill(roundedRect(0.5, 3.4, 21, 14.6, 2.6)),
        eraseStroke(1.0, segment({0.5, 6.4}, {21.5, 6.4})),
    };
}

Shapes watch() {
    return {
        fill(roundedRect(5.6, 0.4, 8.8, 5, 1.6)),     fill(roundedRect(5.6, 14.6, 8.8, 5, 1.6)),
        fill(roundedRect(3.2, 3.3, 13.6, 13.4, 4.0)), erase(roundedRect(5.0, 5.1, 10.0, 9.8, 2.7)),
        fill(roundedRect(16.4, 7.4, 1.9, 3.4, 0.9)),
    };
}

Shapes starShape() {
    // The centre lies below 10 because a five-pointed star reaches 9.6 up but only about 7.8 down.
    // The outline in the next line thickens the star by half a unit all round.
    const Path s = star(10, 10.6, 9.6, 4.0, 5);
    return {fill(s), stroke(1.0, s)};
}

// The handle starts about 6.65 from the lens's centre, within the ring's 5.1 to 7.3, so it joins
// the ring without showing inside the glass.
Shapes magnifier() {
    return {
        stroke(2.2, circle(8.2, 8.2, 6.2)),
        stroke(3.0, segment({12.9, 12.9}, {18.4, 18.4})),
        stroke(1.6, segment({8.2, 5.2}, {8.2, 11.2})),
        stroke(1.6, segment({5.2, 8.2}, {11.2, 8.2})),
    };
}

// The three rings of the day's activity, each drawn by its own colour.
Shapes activityRing(double radius, double end) {
    return {stroke(2.4, arc(10, 10, radius, -90, end))};
}

// One open line, left unclosed so that no stroke joins its end to its start.
Shapes scribble() {
    return {stroke(kLine, PathBuilder()
                              .moveTo(1.6, 15.5)
                              .curveTo(3.2, 4.5, 8.4, 2.8, 8.4, 9.5)
                              .curveTo(8.4, 15.5, 12.2, 17.6, 13.6, 10.2)
                              .curveTo(14.8, 4.2, 18.4, 4.6, 18.4, 9.4)
                              .path())};
}

// The long cut marks off the spine. The ribbon is cut from y = 0, above the cover's top at 0.5,
// and ends in a notch.
Shapes journal() {
    return {
        fill(roundedRect(2.5, 0.5, 15, 19, 2.6)),
        eraseStroke(1.0, segment({6, 0.5}, {6, 19.5})),
        erase(polyline({{10.6, 0}, {14.6, 0}, {14.6, 8.4}, {12.6, 6.6}, {10.6, 8.4}}, true)),
    };
}

Shapes clapperboard() {
    Shapes s{fill(roundedRect(1, 8.4, 18, 11, 2))};
    // The stick is kept in its own list so that it can be tilted with its stripes while the board
    // stays level.
    Shapes stick{fill(roundedRect(1, 4.2, 18, 3.2, 0.8))};
    for (int i = 0; i < 4; ++i) {
        const double x = 3.4 + 4.4 * i;
        stick.push_back(eraseStroke(1.2, segment({x + 1.2, 4.2}, {x - 0.2, 7.4})));
    }
    // Turns about the stick's lower left end, which acts as the hinge, raising the right end by 16
    // degrees.
    for (Shape& shape : stick)
        shape.path = rotated(shape.path, -16, 1.6, 7.4);
    for (Shape& shape : stick)
        s.push_back(std::move(shape));
    return s;
}

Shapes filmStrip() {
    Shapes s{fill(roundedRect(2, 0.5, 16, 19, 2.2))};
    for (int i = 0; i < 5; ++i) {
        const double y = 1.8 + 3.55 * i;
        s.push_back(erase(roundedRect(3.1, y, 1.6, 1.9, 0.4)));
        s.push_back(erase(roundedRect(15.3, y, 1.6, 1.9, 0.4)));
    }
    s.push_back(erase(roundedRect(6.2, 2.0, 7.6, 7.2, 1)));
    s.push_back(erase(roundedRect(6.2, 10.8, 7.6, 7.2, 1)));
    return s;
}

// Every part is centred on the diagonal where x + y = 20, such as the body at (6.2, 13.8) and the
// head at (17.5, 2.5). Keep that sum when moving a part, or it leaves the neck's axis.
Shapes guitar() {
    return {
        fill(circle(6.2, 13.8, 5.2)),
        fill(circle(9.6, 10.4, 3.7)),
        erase(circle(7.6, 12.4, 1.6)),
        eraseStroke(1.2, segment(polar(4.6, 15.4, 1.4, -45), polar(4.6, 15.4, 1.4, 135))),
        stroke(2.0, segment({9.4, 10.6}, {16.2, 3.8})),
        fill(rotated(roundedRect(15.4, 1.2, 4.2, 2.6, 1.0), -45, 17.5, 2.5)),
    };
}

// A presentation on an easel: a chart on the board, three legs below.
Shapes easel() {
    return {
        fill(roundedRect(0.5, 0.5, 19, 11.5, 1.8)),
        eraseStroke(1.3, polyline({{3.6, 9}, {7.4, 5.8}, {10.6, 7.8}, {16, 3.4}}, false)),
        stroke(1.6, segment({10, 12}, {10, 19})),
        stroke(1.6, segment({9, 12}, {4.6, 19.2})),
        stroke(1.6, segment({11, 12}, {15.4, 19.2})),
    };
}

// All bars end at 19.5 (11 + 8.5, 5.5 + 14, 0.5 + 19) and stand 1.9 apart; changing a height means
// changing its y too.
Shapes barChart() {
    return {
        fill(roundedRect(1.5, 11, 4.4, 8.5, 1.2)),
        fill(roundedRect(7.8, 5.5, 4.4, 14, 1.2)),
        fill(roundedRect(14.1, 0.5, 4.4, 19, 1.2)),
    };
}

// Drawn upright with the tip down, then turned 40 degrees so that the tip points to the lower
// left. The band cut near the top is wider than the body, so it severs it completely.
Shapes pencil() {
    Shapes s{
        fill(roundedRect(7.6, 0.4, 4.8, 13.4, 1.0)),
        fill(polyline({{7.6, 14.6}, {12.4, 14.6}, {10, 19.4}}, true)),
        erase(roundedRect(7.0, 2.8, 6.0, 0.9, 0)),
    };
    for (Shape& shape : s)
        shape.path = rotated(shape.path, 40, 10, 10);
    return s;
}

// Eight petals round an empty middle.
Shapes flower() {
    Shapes s;
    for (int i = 0; i < 8; ++i)
        s.push_back(fill(rotated(ellipse(10, 4.6, 2.7, 4.3), 45.0 * i, 10, 10)));
    s.push_back(erase(circle(10, 10, 2.0)));
    return s;
}

// The height every symbol here ends up with, whatever its canvas.
constexpr double kTextHeight = 17;

// Collects the finished artwork, scaling each symbol as it is added, so that the drawing functions
// can work in design units alone.
class Symbols {
public:
    // Adds the symbol drawn on a design canvas of `design`, scaled to kTextHeight.
    void emplace_back(std::string_view name, CGSize design, const Shapes& shapes) {
        // One factor serves both directions, so proportions hold: a 22 by 16 canvas gives 1.0625
        // and a width of 23.375. The design height must not be zero.
        const double k = kTextHeight / design.height;
        Shapes out;
        for (const Shape& shape : shapes)
            out.push_back(scaled(shape, k));
        _symbols.emplace_back(name, CGSize{design.width * k, kTextHeight}, std::move(out));
    }
    // Moves the list out, so call it once, after the last symbol has been added.
    std::vector<SymbolArtwork> take() { return std::move(_symbols); }

private:
    std::vector<SymbolArtwork> _symbols;
};

} // namespace

// Builds the whole list anew on each call. The size given with each name must be the canvas its
// function draws on: nothing measures the shapes, and a wrong height would change the scale.
std::vector<SymbolArtwork> applicationSymbols() {
    Symbols s;
    s.emplace_back("phone.fill", CGSize{20, 20}, phone());
    s.emplace_back("safari", CGSize{20, 20}, safari());
    s.emplace_back("message.fill", CGSize{20, 18}, message());
    s.emplace_back("music.note", CGSize{19, 20}, musicNote());
    s.emplace_back("video.fill", CGSize{24, 17}, video());
    s.emplace_back("camera.fill", CGSize{22, 18.5}, camera());
    s.emplace_back("envelope.fill", CGSize{22, 16}, envelope());
    s.emplace_back("clock.fill", CGSize{20, 20}, clockFace());
    // Shares the canvas size of clock.fill, so both scale by 0.85 and stay aligned.
    s.emplace_back("clock.secondhand", CGSize{20, 20}, clockSecondHand());
    s.emplace_back("map.fill", CGSize{22, 20}, map());
    s.emplace_back("sun.max.fill", CGSize{20, 20}, sun());
    s.emplace_back("cloud.fill", CGSize{24, 16}, cloud());
    s.emplace_back("list.bullet", CGSize{22, 16}, listBullet());
    s.emplace_back("note.text", CGSize{20, 20}, noteText());
    s.emplace_back("chart.line.uptrend", CGSize{20, 20}, chartUptrend());
    s.emplace_back("newspaper.fill", CGSize{22, 20}, newspaper());
    s.emplace_back("tv", CGSize{24, 20}, television());
    s.emplace_back("podcast", CGSize{20, 20}, podcast());
    s.emplace_back("app.store", CGSize{20, 20}, appStore());
    s.emplace_back("heart.fill", CGSize{20, 20}, heart());
    s.emplace_back("house.fill", CGSize{20, 20}, house());
    s.emplace_back("creditcard.fill", CGSize{22, 15}, card());
    s.emplace_back("wallet.pocket", CGSize{22, 14.5}, walletPocket());
    s.emplace_back("gear.fill", CGSize{20, 20}, gear());
    s.emplace_back("calculator.keys", CGSize{20, 20}, calculatorKeys());
    s.emplace_back("waveform", CGSize{22, 20}, waveform());
    s.emplace_back("compass.dial", CGSize{20, 20}, compassDial());
    s.emplace_back("person.fill", CGSize{20, 20}, person());
    s.emplace_back("target", CGSize{20, 20}, target());
    s.emplace_back("lightbulb.fill", CGSize{20, 20}, lightbulb());
    s.emplace_back("square.stack.rotated", CGSize{20, 20}, stackedTiles());
    s.emplace_back("ruler.fill", CGSize{20, 20}, ruler());
    s.emplace_back("bubble.left.and.bubble.right.fill", CGSize{24, 20}, speechBubbles());
    s.emplace_back("folder.fill", CGSize{22, 18.5}, folder());
    s.emplace_back("watch.fill", CGSize{20, 20}, watch());
    s.emplace_back("star.fill", CGSize{20, 20}, starShape());
    s.emplace_back("magnifyingglass.plus", CGSize{20, 20}, magnifier());
    // The three rings share one canvas and centre, so they nest when overlaid while each remains a
    // symbol of its own.
    s.emplace_back("activity.ring.outer", CGSize{20, 20}, activityRing(8.5, 220));
    s.emplace_back("activity.ring.middle", CGSize{20, 20}, activityRing(5.5, 150));
    s.emplace_back("activity.ring.inner", CGSize{20, 20}, activityRing(2.5, 240));
    s.emplace_back("scribble", CGSize{20, 20}, scribble());
    s.emplace_back("book.closed.fill", CGSize{20, 20}, journal());
    s.emplace_back("clapperboard.fill", CGSize{20, 20}, clapperboard());
    s.emplace_back("film.fill", CGSize{20, 20}, filmStrip());
    s.emplace_back("guitar.fill", CGSize{20, 20}, guitar());
    s.emplace_back("easel.fill", CGSize{20, 20}, easel());
    s.emplace_back("chart.bar.fill", CGSize{20, 20}, barChart());
    s.emplace_back("pencil.fill", CGSize{20, 20}, pencil());
    s.emplace_back("flower.fill", CGSize{20, 20}, flower());
    return s.take();
}

} // namespace uikit::detail
