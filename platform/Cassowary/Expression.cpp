/*
 * Does the arithmetic of linear expressions on a plain list of terms. Adding and subtracting
 * append terms without merging, while scaling changes the coefficients in place. The free
 * operators take one operand by value and apply the compound ones to that copy, so the caller's
 * expression stays unchanged.
 */
#include "Cassowary/Expression.h"

#include <cmath>
#include <unordered_map>

namespace cassowary {

Expression Expression::reduced() const {
    std::unordered_map<Variable, std::size_t> index;
    std::vector<Term> merged;
    merged.reserve(_terms.size());
    for (const Term& term : _terms) {
        // index maps a variable to its place in merged. For x + 2y + 3x, x gets place 0 and y
        // place 1; the second x finds 0, which makes the result 4x + 2y.
        auto [it, inserted] = index.try_emplace(term.variable(), merged.size());
        if (inserted) {
            merged.push_back(term);
        } else {
            const Term& existing = merged[it->second];
            merged[it->second] =
                Term(existing.variable(), existing.coefficient() + term.coefficient());
        }
    }
    // Zeros can be dropped only after all merging, since a later term may still change a sum that
    // is zero midway.
    std::vector<Term> kept;
    kept.reserve(merged.size());
    for (const Term& term : merged) {
        if (term.coefficient() != 0.0) kept.push_back(term);
    }
    return Expression(std::move(kept), _constant);
}

bool Expression::isFinite() const {
    if (!std::isfinite(_constant)) return false;
    for (const Term& term : _terms) {
        if (!std::isfinite(term.coefficient())) return false;
    }
    return true;
}

Expression& Expression::operator+=(const Expression& other) {
    _terms.insert(_terms.end(), other._terms.begin(), other._terms.end());
    _constant += other._constant;
    return *this;
}

Expression& Expression::operator-=(const Expression& other) {
    _terms.reserve(_terms.size() + other._terms.size());
    for (const Term& term : other._terms) {
        _terms.emplace_back(term.variable(), -term.coefficient());
    }
    _constant -= other._constant;
    return *this;
}

Expression& Expression::operator*=(double factor) {
    for (Term& term : _terms) {
        term = Term(term.variable(), term.coefficient() * factor);
    }
    _constant *= factor;
    return *this;
}

// A zero divisor is not refused: it leaves infinities or NaN, which isFinite() reports.
Expression& Expression::operator/=(double divisor) {
    for (Term& term : _terms) {
        term = Term(term.variable(), term.coefficient() / divisor);
    }
    _constant /= divisor;
    return *this;
}

Expression operator+(Expression lhs, const Expression& rhs) {
    return lhs += rhs;
}
Expression operator-(Expression lhs, const Expression& rhs) {
    return lhs -= rhs;
}
Expression operator-(Expression operand) {
    return operand *= -1.0;
}
Expression operator*(Expression lhs, double factor) {
    return lhs *= factor;
}
Expression operator*(double factor, Expression rhs) {
    return rhs *= factor;
}
Expression operator/(Expression lhs, double divisor) {
    return lhs /= divisor;
}

} // namespace cassowary
