#pragma once

#include <cstdint>

namespace cassowary::before::detail {

enum class SymbolKind : std::uint8_t {
    External, // a user variable; unrestricted in sign
    Slack,    // >= 0; turns an inequality into an equation (also the artificial variable)
    Error,    // >= 0; how far a non-required constraint is from holding
    Dummy,    // = 0; marks a required equation so that it can be found again, never pivots
};

// A column of the tableau. Ids grow from 1 and are never reused within one solver, so they
// order symbols for Bland's rule; id 0 is "no symbol".
struct Symbol {
    std::uint64_t id = 0;
    SymbolKind kind = SymbolKind::External;

    bool valid() const { return id != 0; }
    bool restricted() const { return kind != SymbolKind::External; }
    bool pivotable() const { return kind == SymbolKind::Slack || kind == SymbolKind::Error; }
    bool isDummy() const { return kind == SymbolKind::Dummy; }

    friend bool operator==(Symbol a, Symbol b) { return a.id == b.id; }
    friend bool operator<(Symbol a, Symbol b) { return a.id < b.id; }
};

} // namespace cassowary::before::detail
