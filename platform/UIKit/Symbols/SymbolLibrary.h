// The artwork of every system symbol, defined in SymbolLibrary.cpp. Built on first use and kept
// until the process ends. Any thread.
#pragma once

#include <UIKit/Symbols/SymbolArtwork.h>

#include <span>

namespace uikit::detail {

std::span<const SymbolArtwork> symbolLibrary();

} // namespace uikit::detail
