/*
 * Does the arithmetic on linear forms that pivoting is built from: adding scaled rows, solving an
 * equation for one symbol, and replacing a symbol by a row. Cells stay sorted by id with no
 * duplicates, which the binary searches and the merge rely on. Symbols that newly enter a row are
 * reported back, so that the tableau can index them by column.
 */
#include "CassowaryBefore/detail/Row.h"

#include <algorithm>
#include <cmath>

namespace cassowary::before::detail {

namespace {

bool byId(const Row::Cell& cell, Symbol symbol) {
    return cell.symbol.id < symbol.id;
}

// Relative to the larger term: 1e6 plus -999999.99999 leaves about 1e-5, which is below 1e-4 and
// is dropped as rounding noise.
constexpr double kCancellation = 1.0e-10;
// An absolute floor, needed for a new coefficient, which has no second term to be measured
// against.
constexpr double kNegligible = 1.0e-14;

// Whether `sum = a + b` is what is left of two terms that cancel.
bool cancels(double sum, double a, double b) {
    double scale = std::max(std::abs(a), std::abs(b));
    return std::abs(sum) <= kCancellation * scale || std::abs(sum) < kNegligible;
}

bool negligible(double coefficient) {
    return std::abs(coefficient) < kNegligible;
}

} // namespace

std::vector<Row::Cell>::const_iterator Row::find(Symbol symbol) const {
    auto it = std::lower_bound(_cells.begin(), _cells.end(), symbol, byId);
    return (it != _cells.end() && it->symbol == symbol) ? it : _cells.end();
}

double Row::coefficientFor(Symbol symbol) const {
    auto it = find(symbol);
    return it == _cells.end() ? 0.0 : it->coefficient;
}

bool Row::insert(Symbol symbol, double coefficient) {
    auto it = std::lower_bound(_cells.begin(), _cells.end(), symbol, byId);
    if (it != _cells.end() && it->symbol == symbol) {
        double sum = it->coefficient + coefficient;
        if (cancels(sum, it->coefficient, coefficient)) {
            _cells.erase(it);
        } else {
            it->coefficient = sum;
        }
        return false;
    }
    // Nothing is stored, so the symbol must not be reported as new.
    if (negligible(coefficient)) return false;
    _cells.insert(it, Cell{symbol, coefficient});
    return true;
}

void Row::insert(const Row& other, double factor, std::vector<Symbol>* added) {
    _constant += other._constant * factor;
    if (other._cells.empty()) return;
    // One or two cells are placed by binary search, which spares copying the whole row. This path
    // changes _cells while reading other, so other must not be this row.
    if (other._cells.size() <= 2) {
        for (const Cell& cell : other._cells) {
            if (insert(cell.symbol, cell.coefficient * factor) && added) {
                added->push_back(cell.symbol);
            }
        }
        return;
    }
    // Merge into a scratch vector and swap, so the old storage is reused on the next merge.
    thread_local std::vector<Cell> merged;
    merged.clear();
    merged.reserve(_cells.size() + other._cells.size());
    auto a = _cells.begin();
    auto b = other._cells.begin();
    while (a != _cells.end() || b != other._cells.end()) {
        if (b == other._cells.end() || (a != _cells.end() && a->symbol.id < b->symbol.id)) {
            merged.push_back(*a++);
        } else if (a == _cells.end() || b->symbol.id < a->symbol.id) {
            double coefficient = b->coefficient * factor;
            if (!negligible(coefficient)) {
                merged.push_back(Cell{b->symbol, coefficient});
                if (added) added->push_back(b->symbol);
            }
            ++b;
        } else {
            double addend = b->coefficient * factor;
            double coefficient = a->coefficient + addend;
            if (!cancels(coefficient, a->coefficient, addend)) {
                merged.push_back(Cell{a->symbol, coefficient});
            }
            ++a;
            ++b;
        }
    }
    _cells.swap(merged);
}

void Row::remove(Symbol symbol) {
    auto it = find(symbol);
    if (it != _cells.end()) _cells.erase(it);
}

void Row::reverseSign() {
    _constant = -_constant;
    for (Cell& cell : _cells)
        cell.coefficient = -cell.coefficient;
}

// Dividing by the negated coefficient moves the symbol to the left side: 0 = 6 - 2x + 4y has
// factor 0.5 and becomes x = 3 + 2y.
void Row::solveFor(Symbol symbol) {
    auto it = find(symbol);
    double factor = -1.0 / it->coefficient;
    _cells.erase(it);
    _constant *= factor;
    for (Cell& cell : _cells)
        cell.coefficient *= factor;
}

// Moving lhs across gives 0 = row - lhs, which the other overload can solve: s = 4 - 2e becomes e
// = 2 - 0.5s.
void Row::solveFor(Symbol lhs, Symbol rhs) {
    insert(lhs, -1.0);
    solveFor(rhs);
}

bool Row::substitute(Symbol symbol, const Row& row, std::vector<Symbol>* added) {
    auto it = find(symbol);
    if (it == _cells.end()) return false;
    // Saved before the erase invalidates the iterator; it then scales the whole replacement,
    // constant included. With x = 2 - y, 5 + 3x becomes 11 - 3y.
    double coefficient = it->coefficient;
    _cells.erase(it);
    insert(row, coefficient, added);
    return true;
}

} // namespace cassowary::before::detail
