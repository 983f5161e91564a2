#pragma once

#include "Cassowary/Expression.h"
#include "Cassowary/Strength.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace cassowary {

enum class Relation { Equal, LessOrEqual, GreaterOrEqual };

// A linear relation `expression <relation> 0` held at a strength.
//
// Immutable and shared: copies are the same constraint, and a solver knows a constraint by this
// identity, never by its contents (two constraints with equal contents are two constraints).
// `lhs == rhs`, `lhs <= rhs` and `lhs >= rhs` on expressions build a required constraint whose
// expression is `lhs - rhs`, reduced; withStrength() gives a new constraint at another strength.
class Constraint {
public:
    Constraint(const Expression& expression, Relation relation,
               Strength strength = Strength::required());

    const Expression& expression() const { return _data->expression; }
    Relation relation() const { return _data->relation; }
    Strength strength() const { return _data->strength; }

    // A new constraint, with its own identity, of the same expression and relation.
    Constraint withStrength(Strength strength) const;

    friend bool operator==(const Constraint& a, const Constraint& b) { return a._data == b._data; }
    std::size_t hash() const { return std::hash<const void*>{}(_data.get()); }

private:
    struct Data {
        Expression expression;
        Relation relation;
        Strength strength;
    };
    std::shared_ptr<const Data> _data;
};

Constraint operator==(const Expression& lhs, const Expression& rhs);
Constraint operator<=(const Expression& lhs, const Expression& rhs);
Constraint operator>=(const Expression& lhs, const Expression& rhs);

} // namespace cassowary

template <>
struct std::hash<cassowary::Constraint> {
    std::size_t operator()(const cassowary::Constraint& c) const noexcept { return c.hash(); }
};
