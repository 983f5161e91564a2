/*
 * Turns comparisons of expressions into constraints against zero: x <= 10 is stored as x - 10 <=
 * 0.
 */
#include "Cassowary/Constraint.h"

namespace cassowary {

// Reducing here, before the shared data becomes const, means a solver meets each variable at most
// once per constraint.
Constraint::Constraint(const Expression& expression, Relation relation, Strength strength)
    : _data(std::make_shared<const Data>(Data{expression.reduced(), relation, strength})) {}

Constraint Constraint::withStrength(Strength strength) const {
    return Constraint(_data->expression, _data->relation, strength);
}

Constraint operator==(const Expression& lhs, const Expression& rhs) {
    return Constraint(lhs - rhs, Relation::Equal);
}

Constraint operator<=(const Expression& lhs, const Expression& rhs) {
    return Constraint(lhs - rhs, Relation::LessOrEqual);
}

Constraint operator>=(const Expression& lhs, const Expression& rhs) {
    return Constraint(lhs - rhs, Relation::GreaterOrEqual);
}

} // namespace cassowary
