/*
 * Keeps linear forms as id-ordered cell vectors and does the row arithmetic behind a pivot: an
 * equation is solved for one symbol, and the result is then substituted into other rows.
 * Substitution removes the symbol's cell and hands the rest to the row-adding insert, which scales
 * and merges. Additions drop what cancels, so a missing cell stands for a zero coefficient. When a
 * caller passes extremes, they are updated from the changed cells, and the whole row is scanned
 * only if an old extreme may be gone.
 */
#include "Cassowary/detail/Row.h"

#include <algorithm>
#include <cmath>

namespace cassowary::detail {

namespace {

template <class Cell>
bool byId(const Cell& cell, Symbol symbol) {
    return cell.symbol.id < symbol.id;
}

// Relative to the larger of two added terms; kNegligible below is an absolute floor, whatever the
// terms were.
constexpr double kCancellation = 1.0e-10;
constexpr double kNegligible = 1.0e-14;

// Whether `sum = a + b` is what is left of two terms that cancel.
template <class Scalar>
bool cancels(Scalar sum, Scalar a, Scalar b) {
    Scalar scale = std::max(std::abs(a), std::abs(b));
    // For a = 1000000 and b = -999999.99999 the sum is about 0.00001, under the limit of 0.0001,
    // so it counts as cancelled.
    return std::abs(sum) <= kCancellation * scale || std::abs(sum) < kNegligible;
}

template <class Scalar>
bool negligible(Scalar coefficient) {
    return std::abs(coefficient) < kNegligible;
}

} // namespace

template <class Scalar>
typename std::vector<typename Row<Scalar>::Cell>::const_iterator
Row<Scalar>::find(Symbol symbol) const {
    auto it = std::lower_bound(_cells.begin(), _cells.end(), symbol, byId<Cell>);
    return (it != _cells.end() && it->symbol == symbol) ? it : _cells.end();
}

template <class Scalar>
Scalar Row<Scalar>::coefficientFor(Symbol symbol) const {
    auto it = find(symbol);
    return it == _cells.end() ? 0.0 : it->coefficient;
}

template <class Scalar>
bool Row<Scalar>::insert(Symbol symbol, Scalar coefficient) {
    auto it = std::lower_bound(_cells.begin(), _cells.end(), symbol, byId<Cell>);
    if (it != _cells.end() && it->symbol == symbol) {
        Scalar sum = it->coefficient + coefficient;
        if (cancels(sum, it->coefficient, coefficient)) {
            _cells.erase(it);
        } else {
            it->coefficient = sum;
        }
        return false;
    }
    // False here means that nothing was stored, so the caller must not index the symbol.
    if (negligible(coefficient)) return false;
    _cells.insert(it, Cell{symbol, coefficient});
    return true;
}

// Can only widen the extremes. Shrinking them takes a fresh scan.
template <class Scalar>
void Row<Scalar>::Extremes::take(Scalar coefficient) {
    largest = std::max(largest, std::abs(coefficient));
    smallest = std::min(smallest, coefficient);
}

template <class Scalar>
bool Row<Scalar>::Extremes::setBy(Scalar coefficient) const {
    // Zero means an absent cell. Without that test it would match a smallest of 0 and force a scan
    // for new symbols.
    return coefficient != 0.0 && (std::abs(coefficient) >= largest || coefficient <= smallest);
}

template <class Scalar>
typename Row<Scalar>::Extremes Row<Scalar>::extremes() const {
    Extremes out;
    for (const Cell& cell : _cells)
        out.take(cell.coefficient);
    return out;
}

template <class Scalar>
void Row<Scalar>::insert(const Row& other, Scalar factor, std::vector<Symbol>* added,
                         Extremes* extremes) {
    _constant += other._constant * factor;
    // Only the cells of `other` change: the extremes follow their new values, unless one of them
    // set an extreme that it may no longer reach, when a scan finds them again.
    auto changing = [extremes](Scalar before) {
        if (extremes && extremes->setBy(before)) extremes->stale = true;
    };
    auto changed = [extremes](Scalar after) {
        if (extremes && !extremes->stale) extremes->take(after);
    };
    // For one or two cells, a binary search each avoids copying this whole row.
    if (other._cells.size() <= 2) {
        for (const Cell& cell : other._cells) {
            if (extremes) changing(coefficientFor(cell.symbol));
            if (insert(cell.symbol, cell.coefficient * factor) && added) {
                added->push_back(cell.symbol);
            }
            if (extremes) changed(coefficientFor(cell.symbol));
        }
    } else {
        // Merge into a scratch vector and swap, so the old storage is reused on the next merge.
        thread_local std::vector<Cell> merged;
        merged.clear();
        merged.reserve(_cells.size() + other._cells.size());
        auto a = _cells.begin();
        auto b = other._cells.begin();
        while (a != _cells.end() || b != other._cells.end()) {
            if (b == other._cells.end() || (a != _cells.end() && a->symbol.id < b->symbol.id)) {
                // Found only in this row: the coefficient is unchanged, so the extremes already
                // cover it.
                merged.push_back(*a++);
            } else if (a == _cells.end() || b->symbol.id < a->symbol.id) {
                Scalar coefficient = b->coefficient * factor;
                if (!negligible(coefficient)) {
                    merged.push_back(Cell{b->symbol, coefficient});
                    if (added) added->push_back(b->symbol);
                    changed(coefficient);
                }
                ++b;
            } else {
                Scalar addend = b->coefficient * factor;
                Scalar coefficient = a->coefficient + addend;
                changing(a->coefficient);
                if (!cancels(coefficient, a->coefficient, addend)) {
                    merged.push_back(Cell{a->symbol, coefficient});
                    changed(coefficient);
                }
                ++a;
                ++b;
            }
        }
        _cells.swap(merged);
    }
    // May already be stale on entry, when substitute() has erased a cell that set an extreme.
    if (extremes && extremes->stale) *extremes = this->extremes();
}

template <class Scalar>
void Row<Scalar>::remove(Symbol symbol) {
    auto it = find(symbol);
    if (it != _cells.end()) _cells.erase(it);
}

template <class Scalar>
void Row<Scalar>::reverseSign() {
    _constant = -_constant;
    for (Cell& cell : _cells)
        cell.coefficient = -cell.coefficient;
}

template <class Scalar>
void Row<Scalar>::solveFor(Symbol symbol) {
    auto it = find(symbol);
    // Solving 0 = 10 + 2x - 4y for x gives the factor -0.5 and leaves x = -5 + 2y. Must be read
    // before the erase invalidates the iterator.
    Scalar factor = -1.0 / it->coefficient;
    _cells.erase(it);
    _constant *= factor;
    for (Cell& cell : _cells)
        cell.coefficient *= factor;
}

template <class Scalar>
void Row<Scalar>::solveFor(Symbol lhs, Symbol rhs) {
    // Moves lhs to the right: lhs = 6 - 2 rhs becomes 0 = 6 - 2 rhs - lhs, then rhs = 3 - 0.5 lhs.
    insert(lhs, -1.0);
    solveFor(rhs);
}

template <class Scalar>
bool Row<Scalar>::substitute(Symbol symbol, const Row& row, std::vector<Symbol>* added,
                             Extremes* extremes) {
    auto it = find(symbol);
    if (it == _cells.end()) return false;
    Scalar coefficient = it->coefficient;
    // Erased first so that the symbol's old term is gone when its replacement is added: 1 + 3x
    // with x = 2 - y becomes 7 - 3y.
    _cells.erase(it);
    if (extremes && extremes->setBy(coefficient)) extremes->stale = true;
    insert(row, coefficient, added, extremes);
    return true;
}

// The member templates are defined only here, so another Scalar needs its own instantiation.
template class Row<double>;
template class Row<long double>;

} // namespace cassowary::detail
