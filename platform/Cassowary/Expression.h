#pragma once

#include "Cassowary/Term.h"
#include "Cassowary/Variable.h"

#include <vector>

namespace cassowary {

// A linear expression: a sum of terms plus a constant.
//
// Numbers, variables and terms convert to expressions, so `x + 2 * y - 10` reads as written.
// Only linear forms can be built: an expression times an expression does not compile. The same
// variable may appear in several terms until reduced() merges them.
class Expression {
public:
    Expression(double constant = 0.0) : _constant(constant) {}
    Expression(const Variable& variable) : _terms{Term(variable)} {}
    Expression(const Term& term) : _terms{term} {}
    Expression(std::vector<Term> terms, double constant)
        : _terms(std::move(terms)), _constant(constant) {}

    const std::vector<Term>& terms() const { return _terms; }
    double constant() const { return _constant; }

    // The same expression with each variable once, in order of first appearance, and terms whose
    // coefficients cancel to zero dropped.
    Expression reduced() const;

    // True when the constant and every coefficient are finite numbers.
    bool isFinite() const;

    Expression& operator+=(const Expression& other);
    Expression& operator-=(const Expression& other);
    Expression& operator*=(double factor);
    Expression& operator/=(double divisor);

private:
    std::vector<Term> _terms;
    double _constant = 0.0;
};

Expression operator+(Expression lhs, const Expression& rhs);
Expression operator-(Expression lhs, const Expression& rhs);
Expression operator-(Expression operand);
Expression operator*(Expression lhs, double factor);
Expression operator*(double factor, Expression rhs);
Expression operator/(Expression lhs, double divisor);

} // namespace cassowary
