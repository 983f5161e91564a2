// The system symbols, drawn for this project: each on a canvas of its default size in points,
// with strokes of about the weight of 17-point regular text.
#include <UIKit/Symbols/SymbolLibrary.h>
#include <UIKit/Symbols/SymbolPaths.h>

#include <cmath>
#include <utility>
#include <vector>

namespace uikit::detail {

namespace {

constexpr double kStroke = 1.9;

std::vector<SymbolArtwork> build() {
    std::vector<SymbolArtwork> symbols;

    // A ring open at the top, with the bar of the switch through the opening.
    symbols.emplace_back("power", CGSize{17, 18},
                         std::vector<Shape>{
                             stroke(kStroke, arc(8.5, 10, 6.8, -55, 235)),
                             stroke(kStroke, polyline({{8.5, 1.5}, {8.5, 9.2}}, false)),
                         });

    symbols.emplace_back("xmark", CGSize{16, 16},
                         std::vector<Shape>{
                             stroke(2.0, polyline({{2, 2}, {14, 14}}, false)),
                             stroke(2.0, polyline({{14, 2}, {2, 14}}, false)),
                         });

    symbols.emplace_back("checkmark", CGSize{17, 16},
                         std::vector<Shape>{
                             stroke(2.0, polyline({{2, 8.8}, {6.5, 13.5}, {15, 2.5}}, false)),
                         });

    // A photo (sun over two hills, cut out of a filled card) in front of a second card, with a
    // gap between the two.
    symbols.emplace_back(
        "photo.fill.on.rectangle.fill", CGSize{24, 19},
        std::vector<Shape>{
            fill(roundedRect(5, 0, 19, 14, 2.5)),
            erase(roundedRect(-1.3, 3.7, 21.6, 16.6, 3.4)),
            fill(roundedRect(0, 5, 19, 14, 2.5)),
            erase(circle(5.2, 8.9, 1.7)),
            erase(
                polyline({{2.2, 16.8}, {7, 11.6}, {10.2, 14.7}, {12.7, 12.3}, {16.8, 16.8}}, true)),
        });

    // A stopwatch: dial, crown on top, one hand.
    symbols.emplace_back("timer", CGSize{17, 17},
                         std::vector<Shape>{
                             stroke(1.8, circle(8.5, 9.6, 6.6)),
                             stroke(1.6, polyline({{6.6, 1.0}, {10.4, 1.0}}, false)),
                             stroke(1.6, polyline({{8.5, 1.0}, {8.5, 2.8}}, false)),
                             stroke(1.8, polyline({{8.5, 9.6}, {11.3, 6.8}}, false)),
                             fill(circle(8.5, 9.6, 1.3)),
                         });

    // A filled square with the figure 1 cut out of it.
    symbols.emplace_back("1.square.fill", CGSize{17, 17},
                         std::vector<Shape>{
                             fill(roundedRect(0.5, 0.5, 16, 16, 3.5)),
                             erase(polyline({{8.1, 4},
                                             {10, 4},
                                             {10, 12},
                                             {11.8, 12},
                                             {11.8, 13.5},
                                             {6.2, 13.5},
                                             {6.2, 12},
                                             {8.1, 12},
                                             {8.1, 6.3},
                                             {6.2, 7.3},
                                             {6.2, 5.6}},
                                            true)),
                         });

    symbols.emplace_back("app.fill", CGSize{17, 17},
                         std::vector<Shape>{fill(roundedRect(0.5, 0.5, 16, 16, 4))});

    // The back button's chevron.
    symbols.emplace_back("chevron.left", CGSize{14, 19},
                         std::vector<Shape>{
                             stroke(2.6, polyline({{10.5, 2}, {3, 9.5}, {10.5, 17}}, false)),
                         });

    // A lens and its handle, as a search field shows it.
    symbols.emplace_back("magnifyingglass", CGSize{16, 16},
                         std::vector<Shape>{
                             stroke(kStroke, circle(6.6, 6.6, 5.2)),
                             stroke(2.4, polyline({{10.4, 10.4}, {14.8, 14.8}}, false)),
                         });

    symbols.emplace_back("circle.fill", CGSize{17, 17},
                         std::vector<Shape>{fill(circle(8.5, 8.5, 8))});
    // An open book: two filled pages with the spine between them.
    symbols.emplace_back(
        "book.fill", CGSize{20, 17},
        std::vector<Shape>{
            fill(polyline({{1, 2}, {5, 1}, {9.3, 2.3}, {9.3, 16}, {5, 14.8}, {1, 15.8}}, true)),
            fill(polyline({{10.7, 2.3}, {15, 1}, {19, 2}, {19, 15.8}, {15, 14.8}, {10.7, 16}},
                          true)),
        });

    // A gear: a disc with eight rounded teeth and a hole at the hub.
    {
        std::vector<Shape> gear{fill(circle(9, 9, 6.2))};
        for (int i = 0; i < 8; ++i) {
            const double a = radians(45.0 * i);
            gear.push_back(stroke(3.0, polyline({{9 + 5.0 * std::cos(a), 9 + 5.0 * std::sin(a)},
                                                 {9 + 7.2 * std::cos(a), 9 + 7.2 * std::sin(a)}},
                                                false)));
        }
        gear.push_back(erase(circle(9, 9, 2.6)));
        symbols.emplace_back("gearshape.fill", CGSize{18, 18}, std::move(gear));
    }

    // A filled screen with a play triangle cut out of it.
    symbols.emplace_back("play.rectangle.fill", CGSize{22, 16},
                         std::vector<Shape>{
                             fill(roundedRect(0.5, 0.5, 21, 15, 3.5)),
                             erase(polyline({{8.5, 4.5}, {15, 8}, {8.5, 11.5}}, true)),
                         });

    // The disclosure chevron of table rows, in the weight of their secondary text.
    symbols.emplace_back("chevron.right", CGSize{14, 17},
                         std::vector<Shape>{
                             stroke(2.0, polyline({{4.5, 3}, {9.8, 8.5}, {4.5, 14}}, false)),
                         });
    // A photo's outline: a card with a sun and two hills, for menus that pick a picture.
    symbols.emplace_back(
        "photo", CGSize{22, 17},
        std::vector<Shape>{
            stroke(1.7, roundedRect(1, 1, 20, 15, 2.5)),
            fill(circle(7, 6, 1.8)),
            fill(polyline({{2, 15}, {8, 9}, {11.5, 12.3}, {14.5, 9.5}, {20, 15}}, true)),
        });

    // A bin: lid with its handle, and a body narrowing to the foot, with three ribs.
    symbols.emplace_back(
        "trash", CGSize{17, 19},
        std::vector<Shape>{
            stroke(1.7, polyline({{1.5, 3.8}, {15.5, 3.8}}, false)),
            stroke(1.6, polyline({{6, 3.6}, {6.4, 1.2}, {10.6, 1.2}, {11, 3.6}}, false)),
            stroke(1.7, polyline({{3.2, 4}, {4.2, 17.6}, {12.8, 17.6}, {13.8, 4}}, false)),
            stroke(1.3, polyline({{5.8, 7}, {6.1, 15}}, false)),
            stroke(1.3, polyline({{8.5, 7}, {8.5, 15}}, false)),
            stroke(1.3, polyline({{11.2, 7}, {10.9, 15}}, false)),
        });

    // A crescent: a disc with a disc cut out of its upper right, for the dark appearance.
    symbols.emplace_back("moon", CGSize{17, 17},
                         std::vector<Shape>{
                             fill(circle(8.5, 8.5, 7.5)),
                             erase(circle(12.2, 5.2, 6.4)),
                         });

    for (SymbolArtwork& symbol : applicationSymbols())
        symbols.push_back(std::move(symbol));
    for (SymbolArtwork& symbol : statusBarSymbols())
        symbols.push_back(std::move(symbol));
    return symbols;
}

} // namespace

std::span<const SymbolArtwork> symbolLibrary() {
    static const std::vector<SymbolArtwork>* const library =
        new std::vector<SymbolArtwork>(build());
    return *library;
}

} // namespace uikit::detail
