#pragma once

#include "Cassowary/Variable.h"

#include <utility>

namespace cassowary {

// One product `coefficient * variable` of a linear expression.
class Term {
public:
    explicit Term(Variable variable, double coefficient = 1.0)
        : _variable(std::move(variable)), _coefficient(coefficient) {}

    const Variable& variable() const { return _variable; }
    double coefficient() const { return _coefficient; }

private:
    Variable _variable;
    double _coefficient;
};

} // namespace cassowary
