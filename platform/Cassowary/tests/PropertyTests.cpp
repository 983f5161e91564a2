// Randomised checks on systems whose required part is feasible by construction: a hidden point
// satisfies every required constraint, many of them tightly (degenerate ties on purpose). After
// every operation the required constraints must hold, the non-required errors must be no worse
// than at the hidden point, level by level, and the incremental solver must reach the same
// errors as a solver built from scratch with the same constraints.

#include "ConstraintErrors.h"

#include <Cassowary/Solver.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace cassowary {
namespace {

using testing::ErrorLevels;
using testing::errorLevels;
using testing::violation;

// Scale for a constraint's tolerance, at least 1 so that it never shrinks to nothing near zero. It
// reads the variables' current values, so it belongs right after the violation it is compared
// with: for x - 50 at x = 50 it is 1 + 50 + 50 = 101, which makes the 1e-6 tolerance about 1e-4.
double scaleOf(const Constraint& constraint) {
    double scale = 1.0 + std::abs(constraint.expression().constant());
    for (const Term& term : constraint.expression().terms()) {
        scale += std::abs(term.coefficient() * term.variable().value());
    }
    return scale;
}

// -1 if a is lexicographically smaller than b, 1 if larger, 0 if equal; levels that differ by
// less than 1e-5 plus the relative tolerance count as equal.
int compareLevels(const ErrorLevels& a, const ErrorLevels& b, double tolerance) {
    // Collects the priorities of both maps, because a level found in only one of them counts as
    // error 0 in the other. The map runs from the highest priority down, so the first level that
    // differs clearly decides and lower ones are not looked at.
    ErrorLevels all = a;
    for (const auto& [priority, error] : b)
        all.try_emplace(priority, 0.0);
    for (const auto& [priority, unused] : all) {
        double ea = a.count(priority) ? a.at(priority) : 0.0;
        double eb = b.count(priority) ? b.at(priority) : 0.0;
        // With tolerance 1e-6, errors of 200 and 200.0001 get a slack of about 2.1e-4 and count as
        // equal. The fixed 1e-5 covers levels whose errors are near 0.
        double slack = 1e-5 + tolerance * std::max(ea, eb);
        if (ea < eb - slack) return -1;
        if (ea > eb + slack) return 1;
    }
    return 0;
}

std::string describe(const Constraint& c) {
    std::string out;
    for (const Term& term : c.expression().terms()) {
        // The cast loses nothing here because the generated coefficients are integers; a
        // fractional one would be printed truncated.
        out += std::to_string(static_cast<int>(term.coefficient())) + "*" + term.variable().name() +
               " ";
    }
    out += std::to_string(c.expression().constant());
    out += c.relation() == Relation::Equal         ? " == 0"
           : c.relation() == Relation::LessOrEqual ? " <= 0"
                                                   : " >= 0";
    out += " @" + std::to_string(c.strength().priority());
    return out;
}

std::string describe(const ErrorLevels& levels) {
    std::string out;
    for (const auto& [priority, error] : levels) {
        out += std::to_string(priority) + ":" + std::to_string(error) + " ";
    }
    return out;
}

// Source of every random choice in a run. A seed repeats a run only while the draws keep their
// number and order, so adding one pick() changes everything after it. `_variables` and `_point`
// are parallel: entry i of one belongs to entry i of the other.
class RandomSystem {
public:
    explicit RandomSystem(unsigned seed) : _rng(seed) {
        int count = pick(2, 10);
        for (int i = 0; i < count; ++i) {
            _variables.emplace_back("v" + std::to_string(i));
            _point.push_back(pick(-50, 50));
        }
        // Half the systems are tight everywhere, the worst case for degenerate pivots.
        _tight = chance(0.5);
    }

    Expression randomExpression() {
        Expression e;
        int terms = pick(1, std::min<int>(3, static_cast<int>(_variables.size())));
        for (int t = 0; t < terms; ++t) {
            int coefficient = 0;
            while (coefficient == 0)
                coefficient = pick(-3, 3);
            // The same variable may be drawn more than once, so terms can repeat or even cancel,
            // as in 2*v0 + -2*v0, and the solver has to cope with that.
            e += coefficient * _variables[pick(0, static_cast<int>(_variables.size()) - 1)];
        }
        return e;
    }

    double atPoint(const Expression& e) const {
        // Uses `_point` instead of the variables' values, so building a constraint does not
        // disturb a solution stored there. Coefficients and coordinates are small integers, so the
        // sum is exact and an equality built from it holds at the point without rounding.
        double sum = e.constant();
        for (const Term& term : e.terms()) {
            for (std::size_t i = 0; i < _variables.size(); ++i) {
                if (_variables[i].isSameAs(term.variable())) sum += term.coefficient() * _point[i];
            }
        }
        return sum;
    }

    // A required constraint that holds at the hidden point.
    Constraint feasibleRequired() {
        Expression e = randomExpression();
        double value = atPoint(e);
        // Room 0 puts the boundary of an inequality through the hidden point itself. With a value
        // of 12 and room 4 the constraint is e <= 16 or e >= 8.
        double room = (_tight || chance(0.5)) ? 0.0 : pick(1, 10);
        switch (pick(0, 2)) {
        case 0:
            return e == value;
        case 1:
            return e <= value + room;
        default:
            return e >= value - room;
        }
    }

    // A required constraint that may or may not fit.
    Constraint anyRequired() {
        Expression e = randomExpression();
        double value = pick(-100, 100);
        // No GreaterOrEqual is needed for variety, as the coefficients take either sign.
        return chance(0.3) ? Constraint(e == value) : Constraint(e <= value);
    }

    Strength randomStrength() {
        switch (pick(0, 4)) {
        case 0:
            return Strength::weak();
        case 1:
            return Strength::medium();
        case 2:
            return Strength::strong();
        default:
            // Stops at 999 because 1000 would make the preference a required constraint, which
            // might not fit.
            return Strength::fromLayoutPriority(pick(1, 999));
        }
    }

    Constraint preference() {
        Expression e = randomExpression();
        double value = pick(-80, 80);
        // Depends on the three relations being numbered 0 to 2.
        Relation relation = static_cast<Relation>(pick(0, 2));
        return Constraint(e - value, relation, randomStrength());
    }

    // Overwrites the solution held in the variables, so errors of that solution must be computed
    // before this call.
    void placeAtPoint() {
        for (std::size_t i = 0; i < _variables.size(); ++i)
            _variables[i].setValue(_point[i]);
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(_rng); }
    const Variable& variable(int i) const { return _variables[i]; }
    int variableCount() const { return static_cast<int>(_variables.size()); }

private:
    std::mt19937 _rng;
    std::vector<Variable> _variables;
    std::vector<double> _point;
    bool _tight = false;
};

// The test's own record of an edit variable in the solver; `value` is the latest suggestion, or
// the value at the time the edit was added.
struct Edit {
    Variable variable;
    Strength strength;
    double value;
};

// Drives one solver through a random history and keeps its own lists of what that solver should
// contain. A list may change only when the solver has accepted the change, because check() builds
// the second solver and the expected errors from these lists.
class PropertyRun {
public:
    explicit PropertyRun(unsigned seed) : _system(seed) {}

    void run() {
        int required = _system.pick(1, 2 * _system.variableCount());
        int preferences = _system.pick(0, 2 * _system.variableCount());
        while (required > 0 || preferences > 0) {
            // A coin toss mixes the two kinds while both remain; once one runs out, the other is
            // taken without a toss.
            if (required > 0 && (preferences == 0 || _system.chance(0.5))) {
                --required;
                // A failed ASSERT only leaves the function it stands in, so each helper call is
                // wrapped to end the whole run.
                ASSERT_NO_FATAL_FAILURE(addRequired(_system.feasibleRequired(), true));
            } else {
                --preferences;
                ASSERT_NO_FATAL_FAILURE(addPreference(_system.preference()));
            }
            ASSERT_NO_FATAL_FAILURE(check());
        }
        for (int step = 0; step < 25; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            ASSERT_NO_FATAL_FAILURE(randomOperation());
            ASSERT_NO_FATAL_FAILURE(check());
        }
    }

private:
    void addRequired(const Constraint& c, bool mustFit) {
        // Kept to show that a refused constraint leaves no trace: the dump after the refusal must
        // be identical.
        const std::string before = _solver.dump();
        Result result = _solver.addConstraint(c);
        _log += "add " + describe(c) + " -> " + cassowary::describe(result) + "\n";
        if (mustFit) {
            ASSERT_EQ(result, Result::Ok);
        }
        if (result == Result::Ok) {
            _required.push_back(c);
        } else {
            ASSERT_EQ(result, Result::UnsatisfiableConstraint);
            ASSERT_EQ(_solver.dump(), before);
        }
    }

    void addPreference(const Constraint& c) {
        ASSERT_EQ(_solver.addConstraint(c), Result::Ok);
        _log += "add " + describe(c) + "\n";
        _preferences.push_back(c);
    }

    void randomOperation() {
        switch (_system.pick(0, 6)) {
        case 0:
            if (!_required.empty()) {
                auto it =
                    _required.begin() + _system.pick(0, static_cast<int>(_required.size()) - 1);
                ASSERT_EQ(_solver.removeConstraint(*it), Result::Ok);
                _log += "remove " + describe(*it) + "\n";
                // Copied to `_removed` before the erase, which invalidates `it`. Operation 2 can
                // then put the constraint back.
                _removed.push_back(*it);
                _required.erase(it);
            }
            break;
        case 1:
            if (!_preferences.empty()) {
                auto it = _preferences.begin() +
                          _system.pick(0, static_cast<int>(_preferences.size()) - 1);
                ASSERT_EQ(_solver.removeConstraint(*it), Result::Ok);
                _log += "remove " + describe(*it) + "\n";
                _preferences.erase(it);
            }
            break;
        case 2:
            if (!_removed.empty()) {
                Constraint back = _removed.back();
                _removed.pop_back();
                // Must fit only while all accepted required constraints hold at the hidden point;
                // after that a returning one may conflict and be refused.
                ASSERT_NO_FATAL_FAILURE(addRequired(back, _pointFeasible));
            }
            break;
        case 3: {
            // A required constraint that may not fit; once one fits, the hidden point may no
            // longer be feasible.
            Constraint c = _system.anyRequired();
            std::size_t before = _required.size();
            ASSERT_NO_FATAL_FAILURE(addRequired(c, false));
            // A grown list means the constraint was accepted. The flag never returns to true, even
            // if this constraint is removed later, since it could come back from `_removed`.
            if (_required.size() != before) _pointFeasible = false;
            break;
        }
        case 4: {
            const Variable& v = _system.variable(_system.pick(0, _system.variableCount() - 1));
            if (_solver.hasEditVariable(v)) {
                ASSERT_EQ(_solver.removeEditVariable(v), Result::Ok);
                _log += "remove edit " + v.name() + "\n";
                std::erase_if(_edits, [&](const Edit& e) { return e.variable.isSameAs(v); });
            } else {
                Strength s = _system.randomStrength();
                ASSERT_EQ(_solver.addEditVariable(v, s), Result::Ok);
                // The preceding check() leaves the scratch solution or the hidden point in the
                // variables, so the solver's own values are written again before v.value() is
                // recorded as the edit's target.
                _solver.updateVariables();
                _edits.push_back(Edit{v, s, v.value()});
                _log += "edit " + v.name() + " @" + std::to_string(s.priority()) + " at " +
                        std::to_string(v.value()) + "\n";
            }
            break;
        }
        default:
            // Draws 5 and 6 both land here, making suggestions more likely than any other
            // operation. Without an edit to change, a preference is added so that the step still
            // does something.
            if (!_edits.empty()) {
                Edit& e = _edits[_system.pick(0, static_cast<int>(_edits.size()) - 1)];
                // Wider than the hidden point's range of -50 to 50, so suggestions can pull
                // against the required constraints.
                e.value = _system.pick(-120, 120);
                ASSERT_EQ(_solver.suggestValue(e.variable, e.value), Result::Ok);
                _log += "suggest " + e.variable.name() + " = " + std::to_string(e.value) + "\n";
            } else {
                ASSERT_NO_FATAL_FAILURE(addPreference(_system.preference()));
            }
            break;
        }
    }

    std::vector<Constraint> costed() const {
        std::vector<Constraint> all = _preferences;
        // An edit is costed as an equality at its own strength, so its error is |variable -
        // value|.
        for (const Edit& e : _edits)
            all.push_back((e.variable == e.value).withStrength(e.strength));
        return all;
    }

    // The incremental solution, the scratch solution and the hidden point are written in turn into
    // the same variables. Each one's errors therefore have to be measured before the next
    // overwrites them; moving a measurement below the next write would compare a state with
    // itself.
    void check() {
        _solver.updateVariables();
        for (const Constraint& c : _required) {
            ASSERT_LE(violation(c), 1e-6 * scaleOf(c))
                << "a required constraint does not hold: " << describe(c) << "\n"
                << _log;
        }
        const std::vector<Constraint> all = costed();
        const ErrorLevels solved = errorLevels(all);

        // A solver built in one go from the same constraints reaches the same errors.
        Solver scratch;
        // Required constraints go in first, whatever order the history had, and edits enter as
        // ordinary preferences, so the result cannot depend on how the incremental solver got
        // here.
        for (const Constraint& c : _required)
            ASSERT_EQ(scratch.addConstraint(c), Result::Ok);
        for (const Constraint& c : all)
            ASSERT_EQ(scratch.addConstraint(c), Result::Ok);
        scratch.updateVariables();
        for (const Constraint& c : _required) {
            ASSERT_LE(violation(c), 1e-6 * scaleOf(c))
                << "from scratch, a required constraint does not hold: " << describe(c);
        }
        const ErrorLevels fresh = errorLevels(all);
        // Errors are compared instead of variable values, because several points can be equally
        // good and the two solvers may settle on different ones.
        EXPECT_EQ(compareLevels(solved, fresh, 1e-6), 0)
            << "incremental " << describe(solved) << "from scratch " << describe(fresh) << "\n"
            << _log;

        // The point is feasible but seldom needs to be the best, hence "no worse" and not "equal".
        // Once a constraint from anyRequired() is in, the point may violate it and could show
        // smaller errors than any allowed solution.
        if (_pointFeasible) {
            _system.placeAtPoint();
            const ErrorLevels atPoint = errorLevels(all);
            EXPECT_LE(compareLevels(solved, atPoint, 1e-6), 0)
                << "solved " << describe(solved) << "hidden point " << describe(atPoint) << "\n"
                << _log;
        }
    }

    RandomSystem _system;
    Solver _solver;
    std::vector<Constraint> _required, _removed, _preferences;
    std::vector<Edit> _edits;
    bool _pointFeasible = true;
    // What happened so far, printed with a failure.
    std::string _log;
};

TEST(SolverProperty, RandomFeasibleSystems) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        PropertyRun run(seed);
        ASSERT_NO_FATAL_FAILURE(run.run());
        // A failed EXPECT in check() is not fatal and passes the line above, so this stops after
        // the first failing seed and keeps the output to one history.
        if (HasFailure()) break;
    }
}

} // namespace
} // namespace cassowary
