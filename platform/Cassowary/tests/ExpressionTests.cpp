/*
 * Checks the value types that a constraint system is written in, without running a solver:
 * handles, linear forms, relations and strengths. Most arithmetic cases sit in tables whose
 * expected numbers are worked out by hand, and the local evaluate() computes an expression from a
 * list of values passed in, so the variables' own stored values play no part in it.
 */
#include <Cassowary/Constraint.h>
#include <Cassowary/Expression.h>
#include <Cassowary/Strength.h>
#include <Cassowary/Variable.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace cassowary {
namespace {

// Evaluates an expression at given variable values (by identity, not name).
double evaluate(const Expression& e, const std::vector<std::pair<Variable, double>>& at) {
    double sum = e.constant();
    for (const Term& term : e.terms()) {
        bool found = false;
        for (const auto& [variable, value] : at) {
            // Matched by handle, since two variables may share a name. A variable listed twice in
            // `at` would be counted twice, so each is listed once.
            if (variable.isSameAs(term.variable())) {
                sum += term.coefficient() * value;
                found = true;
            }
        }
        // EXPECT is used because ASSERT needs a void function. A missing variable fails the test
        // and adds nothing to the sum.
        EXPECT_TRUE(found) << "term of an unexpected variable " << term.variable().name();
    }
    return sum;
}

TEST(Variable, IdentityIsTheHandleNotTheName) {
    Variable a("x");
    Variable b("x");
    Variable copy = a;
    EXPECT_TRUE(a.isSameAs(copy));
    EXPECT_FALSE(a.isSameAs(b));

    // Written through the copy and read through the original: copies share one value, while b
    // keeps its initial 0 despite the equal name.
    copy.setValue(4.5);
    EXPECT_EQ(a.value(), 4.5);
    EXPECT_EQ(b.value(), 0.0);

    // Hashing and equality must follow the handle too: a and copy collapse into one key, b stays
    // separate.
    std::unordered_set<Variable> set{a, b, copy};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Expression, OperatorsBuildTheLinearForm) {
    Variable x("x"), y("y"), z("z");
    struct Case {
        const char* name;
        Expression built;
        double atOrigin; // value at x = y = z = 0
        double atPoint;  // value at x = 1, y = 2, z = 3
        std::size_t reducedTerms;
    };
    // At the origin only the constant is left; the second point gives each variable a different
    // value, so coefficients swapped between variables show up. For the last case that is 2 * 1 *
    // 4 + 3 = 11.
    const std::vector<Case> cases = {
        {"sum and scaling", x + 2 * y - 10, -10, -5, 2},
        {"scaling on the right", x * 3 + y / 2, 0, 4, 2},
        {"negation", -(x - y) + 1, 1, 2, 2},
        {"constant minus variable", 10 - x, 10, 9, 1},
        {"like terms merge", x + x + 2 * x - y, 0, 2, 2},
        {"cancelling terms vanish", x - x + y, 0, 2, 1},
        {"divided expression", (x + y + z) / 3, 0, 2, 3},
        {"term of a term", Term(x, 2) * 4 - Term(z, -1), 0, 11, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Expression reduced = c.built.reduced();
        // The count shows that reduced() both merges and drops terms: x + x + 2 * x - y becomes 4x
        // - y, two terms, and x - x + y keeps only y.
        EXPECT_EQ(reduced.terms().size(), c.reducedTerms);
        EXPECT_DOUBLE_EQ(evaluate(reduced, {{x, 0}, {y, 0}, {z, 0}}), c.atOrigin);
        EXPECT_DOUBLE_EQ(evaluate(reduced, {{x, 1}, {y, 2}, {z, 3}}), c.atPoint);
        // The unreduced form must have the same value, so reducing changes the shape and not the
        // meaning.
        EXPECT_DOUBLE_EQ(evaluate(c.built, {{x, 1}, {y, 2}, {z, 3}}), c.atPoint);
    }
}

TEST(Expression, FinitenessCoversConstantAndCoefficients) {
    Variable x;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE((2 * x + 1).isFinite());
    // The bad number is in the constant here and in a coefficient in the next two checks, so
    // isFinite() has to look at both.
    EXPECT_FALSE((x + inf).isFinite());
    EXPECT_FALSE((nan * x).isFinite());
    EXPECT_FALSE((x / 0.0).isFinite());
}

TEST(Constraint, RelationsMoveEverythingToOneSide) {
    Variable x("x"), y("y"), z("z");
    struct Case {
        const char* name;
        Constraint built;
        Relation relation;
        double atPoint; // expression at x = 1, y = 2, z = 3
    };
    // The expected values are left side minus right side, which fixes the sign as well as the
    // relation: x <= y + 5 gives 1 - 7 = -6, and 100 >= x + y stays a GreaterOrEqual with 100 - 3
    // = 97.
    const std::vector<Case> cases = {
        {"equality", x + 2 * y - 10 == z, Relation::Equal, 1 + 4 - 10 - 3},
        {"less or equal", x <= y + 5, Relation::LessOrEqual, 1 - 7},
        {"greater or equal", 2 * z >= 4, Relation::GreaterOrEqual, 6 - 4},
        {"number on the left", 100 >= x + y, Relation::GreaterOrEqual, 100 - 3},
        {"variables only", x == z, Relation::Equal, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.built.relation(), c.relation);
        EXPECT_TRUE(c.built.strength().isRequired());
        EXPECT_DOUBLE_EQ(evaluate(c.built.expression(), {{x, 1}, {y, 2}, {z, 3}}), c.atPoint);
    }
}

TEST(Constraint, IdentityIsTheHandle) {
    Variable x;
    Constraint a = x == 1;
    Constraint copy = a;
    Constraint sameContents = x == 1;
    // withStrength() yields a new identity and leaves `a` as it was; relation and terms carry
    // over.
    Constraint weaker = a.withStrength(Strength::weak());
    EXPECT_TRUE(a == copy);
    EXPECT_FALSE(a == sameContents);
    EXPECT_FALSE(a == weaker);
    EXPECT_EQ(weaker.strength(), Strength::weak());
    EXPECT_EQ(weaker.relation(), a.relation());
    EXPECT_EQ(weaker.expression().terms().size(), 1u);
}

TEST(Strength, NamedStrengthsAreOrdered) {
    EXPECT_LT(Strength::weak(), Strength::medium());
    EXPECT_LT(Strength::medium(), Strength::strong());
    EXPECT_LT(Strength::strong(), Strength::required());
    EXPECT_TRUE(Strength::required().isRequired());
    EXPECT_FALSE(Strength::strong().isRequired());
}

TEST(Strength, LayoutPriorityMapping) {
    struct Case {
        const char* name;
        double priority;
        bool valid;
        bool required;
    };
    // The valid range is 1 to 1000 with both ends included, and only 1000 itself is required. NaN
    // must be rejected as well, although it compares false with both limits.
    const std::vector<Case> cases = {
        {"required", 1000, true, true},
        {"just below required", 999, true, false},
        {"default high", 750, true, false},
        {"fitting size", 50, true, false},
        {"lowest", 1, true, false},
        {"fractional", 250.5, true, false},
        {"zero", 0, false, false},
        {"below one", 0.5, false, false},
        {"above required", 1001, false, false},
        {"negative", -5, false, false},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strength s = Strength::fromLayoutPriority(c.priority);
        EXPECT_EQ(s.valid(), c.valid);
        EXPECT_EQ(s.isRequired(), c.required);
        // The priority is compared only for valid input; what an invalid strength reports is left
        // open.
        if (c.valid) {
            EXPECT_EQ(s.priority(), c.priority);
        }
    }
    EXPECT_LT(Strength::fromLayoutPriority(749), Strength::fromLayoutPriority(750));
    EXPECT_LT(Strength::fromLayoutPriority(999), Strength::required());
}

} // namespace
} // namespace cassowary
