// The artwork of every system symbol, defined in SymbolLibrary.cpp. Built on first use and kept
// until the process ends. Any thread.
#pragma once

#include <UIKit/Symbols/SymbolArtwork.h>

#include <span>
#include <vector>

namespace uikit::detail {

std::span<const SymbolArtwork> symbolLibrary();

// The glyphs of the system's applications (ApplicationSymbols.cpp), part of the library; built
// anew on each call.
std::vector<SymbolArtwork> applicationSymbols();
// The status bar's glyphs (StatusBarSymbols.cpp), part of the library; built anew on each call.
std::vector<SymbolArtwork> statusBarSymbols();

} // namespace uikit::detail
