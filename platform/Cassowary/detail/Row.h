#pragma once

#include "Cassowary/detail/Symbol.h"

#include <vector>

namespace cassowary::detail {

// A linear form `constant + sum(coefficient * symbol)`, kept sorted by symbol id so that two rows
// merge in one pass and the lowest-id symbol comes first. Scalar is double, or long double for
// the solver's more precise re-solve.
//
// Adding to a coefficient drops it when the sum cancels to a tiny fraction of its terms: that is
// rounding noise, and keeping it would let the simplex pivot on a number that is really zero.
template <class Scalar>
class Row {
public:
    // Values (constants, ratios): within this of zero is zero.
    static constexpr double kEpsilon = 1.0e-8;
    // Coefficients smaller than this are never pivoted on, nor trusted for a sign.
    static constexpr double kPivotTolerance = 1.0e-7;

    struct Cell {
        Symbol symbol;
        Scalar coefficient;
    };

    // The size of the largest coefficient and the smallest coefficient, each 0 when no cell is
    // beyond it, kept by a caller that needs them often (the objective). `stale` asks for a scan.
    struct Extremes {
        Scalar largest = 0;
        Scalar smallest = 0;
        bool stale = false;
        void take(Scalar coefficient);
        // Whether a cell with this coefficient may be the one that sets an extreme.
        bool setBy(Scalar coefficient) const;
    };

    Row() = default;
    explicit Row(Scalar constant) : _constant(constant) {}

    Scalar constant() const { return _constant; }
    void addToConstant(Scalar delta) { _constant += delta; }
    const std::vector<Cell>& cells() const { return _cells; }
    bool isConstant() const { return _cells.empty(); }

    // 0 when the symbol is absent.
    Scalar coefficientFor(Symbol symbol) const;

    // Adds `coefficient * symbol`. Returns whether the symbol is new to the row.
    bool insert(Symbol symbol, Scalar coefficient);
    // Adds `factor * other`, its constant included. Symbols new to the row are appended to
    // `added` when it is given; `extremes`, when given, go from the row's before to its after.
    void insert(const Row& other, Scalar factor, std::vector<Symbol>* added = nullptr,
                Extremes* extremes = nullptr);
    void remove(Symbol symbol);
    void reverseSign();

    // Reads the row as the equation `0 = row` and rewrites it as `symbol = row'`, dropping the
    // symbol. The symbol must be present.
    void solveFor(Symbol symbol);
    // Reads the row as `lhs = row` and rewrites it as `rhs = row'`. rhs must be present.
    void solveFor(Symbol lhs, Symbol rhs);

    // Replaces `symbol` by `row`, if present. Returns whether the row changed; symbols new to
    // the row are appended to `added` when it is given, and `extremes` kept as for insert().
    bool substitute(Symbol symbol, const Row& row, std::vector<Symbol>* added = nullptr,
                    Extremes* extremes = nullptr);

    // Its extremes, by a scan of every cell.
    Extremes extremes() const;

private:
    typename std::vector<Cell>::const_iterator find(Symbol symbol) const;

    std::vector<Cell> _cells;
    Scalar _constant = 0.0;
};

extern template class Row<double>;
extern template class Row<long double>;

} // namespace cassowary::detail
