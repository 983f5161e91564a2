// The glyphs of the status bar, drawn for this project: signal strength and Wi-Fi, drawn on a
// canvas of 17 by 12 design units (the battery's proportions beside them) and scaled by kScale
// to the height of 17-point text like every other symbol; the bar shows them 12 points high.
#include <UIKit/Symbols/SymbolLibrary.h>
#include <UIKit/Symbols/SymbolPaths.h>

#include <vector>

namespace uikit::detail {

namespace {
constexpr double kScale = 17.0 / 12;
constexpr CGSize kCanvas{17 * kScale, 12 * kScale};
} // namespace

std::vector<SymbolArtwork> statusBarSymbols() {
    std::vector<SymbolArtwork> symbols;

    // Four bars rising left to right, all on the baseline.
    std::vector<Shape> bars;
    for (int i = 0; i < 4; ++i) {
        const double height = 4 + 2.6 * i;
        bars.push_back(scaled(fill(roundedRect(0.5 + 4.5 * i, 12 - height, 3, height, 1)), kScale));
    }
    symbols.emplace_back("cellularbars", kCanvas, std::move(bars));

    // A fan of two bands over a wedge, opening upwards from a point on the baseline.
    constexpr double cx = 8.5, cy = 11.6, from = -135, to = -45;
    symbols.emplace_back("wifi", kCanvas,
                         std::vector<Shape>{
                             scaled(fill(annularSector(cx, cy, 0, 3.2, from, to)), kScale),
                             scaled(fill(annularSector(cx, cy, 5.0, 7.2, from, to)), kScale),
                             scaled(fill(annularSector(cx, cy, 9.0, 11.2, from, to)), kScale),
                         });
    return symbols;
}

} // namespace uikit::detail
