#pragma once

#include "CassowaryBefore/detail/Symbol.h"

#include <vector>

namespace cassowary::before::detail {

// A linear form `constant + sum(coefficient * symbol)`, kept sorted by symbol id so that two rows
// merge in one pass and the lowest-id symbol comes first.
//
// Adding to a coefficient drops it when the sum cancels to a tiny fraction of its terms: that is
// rounding noise, and keeping it would let the simplex pivot on a number that is really zero.
class Row {
public:
    // Values (constants, ratios): within this of zero is zero.
    static constexpr double kEpsilon = 1.0e-8;
    // Coefficients smaller than this are never pivoted on, nor trusted for a sign.
    static constexpr double kPivotTolerance = 1.0e-7;

    struct Cell {
        Symbol symbol;
        double coefficient;
    };

    Row() = default;
    explicit Row(double constant) : _constant(constant) {}

    double constant() const { return _constant; }
    void addToConstant(double delta) { _constant += delta; }
    const std::vector<Cell>& cells() const { return _cells; }
    bool isConstant() const { return _cells.empty(); }

    // 0 when the symbol is absent.
    double coefficientFor(Symbol symbol) const;

    // Adds `coefficient * symbol`. Returns whether the symbol is new to the row.
    bool insert(Symbol symbol, double coefficient);
    // Adds `factor * other`, its constant included. Symbols new to the row are appended to
    // `added` when it is given.
    void insert(const Row& other, double factor, std::vector<Symbol>* added = nullptr);
    void remove(Symbol symbol);
    void reverseSign();

    // Reads the row as the equation `0 = row` and rewrites it as `symbol = row'`, dropping the
    // symbol. The symbol must be present.
    void solveFor(Symbol symbol);
    // Reads the row as `lhs = row` and rewrites it as `rhs = row'`. rhs must be present.
    void solveFor(Symbol lhs, Symbol rhs);

    // Replaces `symbol` by `row`, if present. Returns whether the row changed; symbols new to
    // the row are appended to `added` when it is given.
    bool substitute(Symbol symbol, const Row& row, std::vector<Symbol>* added = nullptr);

private:
    std::vector<Cell>::const_iterator find(Symbol symbol) const;

    std::vector<Cell> _cells;
    double _constant = 0.0;
};

} // namespace cassowary::before::detail
