// Random systems of three kinds, each solved incrementally and held to GLPK's exact optimum:
// layout-shaped trees of 10 to 60 views, mild systems (small integer coefficients) and
// ill-conditioned ones (five-term rows, coefficients from 0.1 to 10 in size). Every seed adds its
// constraints, then edits, suggests, removes one constraint and in half the seeds adds it back;
// after each phase no required constraint may be broken and the errors per level must be the exact
// optimum within 1e-6 relative (plus what double precision allows on large values, see
// ExactReferee.h). A refused constraint must be one the referee also finds unsatisfiable.
//
// CASSOWARY_REFEREE_SEEDS sets the number of seeds of each kind (2,000 by default), run in four
// shards; each prints its figures.

#include "ExactReferee.h"

#include <Cassowary/Solver.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace cassowary::testing {
namespace {

// The numeric values matter: the constructor adds them to the random seed and shardName uses them
// as an index into its names. A new kind needs a name at the same position there and an entry in
// shards().
enum class Kind { Layout, Mild, IllConditioned };

// atoi gives 0 for text that does not start with a number, so an unset variable, "abc", "0" and
// "-5" all end at the default of 2000.
int seedCount() {
    const char* text = std::getenv("CASSOWARY_REFEREE_SEEDS");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 2000;
}

class RandomRun {
public:
    // The same seed number starts a different generator for each kind: seed 1 gives 7919, 7920 and
    // 7921. Kind and seed together fix the sequence of draws, so adding or reordering a draw
    // changes which system a seed number stands for.
    RandomRun(Kind kind, unsigned seed)
        : _kind(kind), _rng(seed * 7919u + static_cast<unsigned>(kind)) {}

    // Runs the seed; returns "" or what went wrong, with the operations so far.
    std::string run() {
        std::vector<Constraint> pool = _kind == Kind::Layout ? layout() : randomRows();
        // add() also returns true for a refusal that the referee confirms, so the loop goes on
        // with the rest of the pool after a rejected row.
        for (const Constraint& c : pool) {
            if (!add(c)) return _failure;
        }
        if (!check("after the adds")) return _failure;

        {
            // An edit at a random strength and a few suggestions.
            const Variable& v = _variables[pick(0, static_cast<int>(_variables.size()) - 1)];
            // On a fresh RandomRun no variable is edited yet, so this branch puts an entry into
            // _edits. The pick below relies on it: with an empty list its range would be 0 to -1,
            // which the distribution does not allow.
            if (!_solver.hasEditVariable(v)) {
                const Strength s = chance(0.5) ? Strength::strong() : Strength::weak();
                if (_solver.addEditVariable(v, s) != Result::Ok)
                    return fail("edit refused"), _failure;
                _solver.updateVariables();
                // A new edit holds its variable where it is until a value is suggested, so the
                // current value is recorded as its first target.
                _edits.push_back({v, s, v.value()});
                _log += "edit " + v.name() + "\n";
            }
            // With one edit in the list both rounds drive the same variable, the second from the
            // state the first left, with no check in between.
            for (int k = 0; k < 2; ++k) {
                Edit& e = _edits[pick(0, static_cast<int>(_edits.size()) - 1)];
                // The stored target has to follow the solver, since system() states the edit to
                // the referee as an equality with this value; otherwise the two would solve
                // different problems.
                e.value = _kind == Kind::Layout ? uniform(50, 2500) : uniform(-1000, 1000);
                if (_solver.suggestValue(e.variable, e.value) != Result::Ok) {
                    return fail("suggestion refused"), _failure;
                }
                _log += "suggest " + e.variable.name() + " " + std::to_string(e.value) + "\n";
            }

            // A removal, and one of the removed constraints back.
            if (!_live.empty()) {
                const int i = pick(0, static_cast<int>(_live.size()) - 1);
                // This has to be a copy, because the erase below overwrites or destroys the
                // element while the constraint is still needed for _removed.
                const Constraint c = _live[i];
                if (_solver.removeConstraint(c) != Result::Ok)
                    return fail("remove failed"), _failure;
                _live.erase(_live.begin() + i);
                _removed.push_back(c);
                _log += "remove #" + std::to_string(i) + "\n";
            }
            // The state without the constraint is checked before it goes back in, so both states
            // are held to the optimum. A run that succeeds makes two checks, or three when the
            // constraint returns.
            if (!_removed.empty() && chance(0.5)) {
                if (!check("after suggestions and a removal")) return _failure;
                const Constraint c = _removed.front();
                _removed.erase(_removed.begin());
                if (!add(c)) return _failure;
                if (!check("after adding it back")) return _failure;
            } else if (!check("after suggestions and a removal")) {
                return _failure;
            }
        }
        return "";
    }

    int checks() const { return _checks; }
    int refusals() const { return _refusals; }
    double worstResidual() const { return _worstResidual; }
    double worstError() const { return _worstError; }
    double worstRawError() const { return _worstRawError; }

private:
    struct Edit {
        Variable variable;
        Strength strength;
        double value;
    };

    // Both ends are included, so pick(0, 2) gives 0, 1 or 2, and lo must not exceed hi. uniform()
    // leaves out its upper end.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_rng); }
    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(_rng);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(_rng); }

    // The number is the index in _variables and runs on across prefixes: the first view gets l0,
    // t1, w2 and h3, the second l4 to h7. The returned copy and the stored one stand for the same
    // variable, which lets check() read values from the list.
    Variable fresh(const std::string& name) {
        _variables.emplace_back(name + std::to_string(_variables.size()));
        return _variables.back();
    }

    // One draw is compared with rising limits, so the order of the tests matters: required has
    // probability 0.55, the other three levels 0.15 each.
    Strength strength() {
        const double r = uniform(0, 1);
        if (r < 0.55) return Strength::required();
        if (r < 0.7) return Strength::strong();
        if (r < 0.85) return Strength::medium();
        return Strength::weak();
    }

    // A tree of views with insets, rows of siblings, equal sizes, natural sizes and aspect
    // ratios, in random order as a layout engine would hand them over.
    std::vector<Constraint> layout() {
        struct View {
            Variable left, top, width, height;
        };
        const int count = pick(10, 60);
        std::vector<View> views;
        std::vector<Constraint> out;
        for (int i = 0; i < count; ++i) {
            views.push_back({fresh("l"), fresh("t"), fresh("w"), fresh("h")});
        }
        const View& root = views[0];
        out.push_back(root.left == 0);
        out.push_back(root.top == 0);
        // The width is only strong, so required content can stretch the root, while the required
        // height cannot give. With a height of 300 and insets of 16, each nested level loses 32; a
        // tenth level would need 320, so some row of such a tree has to be refused.
        out.push_back((root.width == uniform(300, 2000)).withStrength(Strength::strong()));
        out.push_back(root.height == uniform(300, 2000));
        // Holds the latest child of each view, or -1 before the first. A new child is tied to that
        // one only, so the children of a parent form a chain from left to right.
        std::vector<int> previousChild(count, -1);
        for (int i = 1; i < count; ++i) {
            // The parent comes from the views before this one, which gives a single tree under
            // view 0 without cycles.
            const int p = pick(0, i - 1);
            const View& v = views[i];
            const View& parent = views[p];
            const double inset = pick(0, 16);
            out.push_back(v.left >= parent.left + inset);
            out.push_back(v.top >= parent.top + inset);
            out.push_back(v.left + v.width <= parent.left + parent.width - inset);
            out.push_back(v.top + v.height <= parent.top + parent.height - inset);
            if (previousChild[p] >= 0) {
                const View& sibling = views[previousChild[p]];
                const Strength s = chance(0.7) ? Strength::required() : Strength::strong();
                out.push_back(
                    (v.left == sibling.left + sibling.width + pick(0, 8)).withStrength(s));
                out.push_back((v.top == sibling.top).withStrength(Strength::medium()));
                if (chance(0.5)) {
                    out.push_back((v.width == sibling.width).withStrength(Strength::medium()));
                }
            }
            // This has to follow the sibling rows. Set earlier, it would make the view its own
            // sibling, and the row for left would demand a width of minus the gap.
            previousChild[p] = i;
            out.push_back(v.width >= 0);
            out.push_back(v.height >= 0);
            if (chance(0.3)) out.push_back(v.width >= pick(10, 80));
            out.push_back((v.width == pick(20, 300)).withStrength(Strength::weak()));
            out.push_back((v.height == pick(20, 300)).withStrength(Strength::weak()));
            if (chance(0.3)) {
                const double ratio = std::vector<double>{0.5, 0.75, 1, 1.5, 2}[pick(0, 4)];
                // Medium outranks the weak natural sizes. With a ratio of 0.5 and natural sizes of
                // 100 by 100, and nothing else in the way, the best answer is 100 by 50.
                out.push_back((v.height == ratio * v.width).withStrength(Strength::medium()));
            }
        }
        std::shuffle(out.begin(), out.end(), _rng);
        return out;
    }

    // Rows over a shared set of variables: mild ones have two or three terms with coefficients
    // in 1..3; ill-conditioned ones five terms from 0.1 to 10 in size, uniform in the logarithm.
    std::vector<Constraint> randomRows() {
        const bool mild = _kind == Kind::Mild;
        const int variables = mild ? pick(10, 30) : 30;
        for (int i = 0; i < variables; ++i)
            fresh("v");
        const int rows = mild ? pick(20, 45) : pick(20, 40);
        std::vector<Constraint> out;
        for (int r = 0; r < rows; ++r) {
            std::vector<Term> terms;
            const int count = mild ? pick(2, 3) : 5;
            for (int t = 0; t < count; ++t) {
                const double sign = chance(0.5) ? 1 : -1;
                const double size = mild ? pick(1, 3) : std::pow(10.0, uniform(-1, 1));
                // A variable may be drawn twice in a row, so terms can add up or cancel: +2 and -2
                // on the same one leave a row with less to vary, or only its constant.
                terms.emplace_back(_variables[pick(0, variables - 1)], sign * size);
            }
            const double constant = mild ? pick(-250, 250) : uniform(-700, 700);
            // The cast relies on the three relations having the values 0 to 2. The row compares
            // terms plus constant with zero, so 2a - b with constant 50 and Equal means 2a - b +
            // 50 = 0.
            const Relation relation = static_cast<Relation>(pick(0, 2));
            out.emplace_back(Expression(terms, constant), relation, strength());
        }
        return out;
    }

    // A refused constraint stays out of _live, so later systems do not contain it. The referee is
    // asked about the live rows plus the refused one; edits are in there too but are never
    // required, so they cannot make the system infeasible.
    bool add(const Constraint& c) {
        const Result result = _solver.addConstraint(c);
        _log += "add -> " + std::string(describe(result)) + "\n";
        if (result == Result::Ok) {
            _live.push_back(c);
            return true;
        }
        if (result != Result::UnsatisfiableConstraint) return fail("add failed");
        ++_refusals;
        std::vector<Constraint> with = system();
        with.push_back(c);
        if (ExactReferee::solve(with).feasible) {
            return fail("refused a constraint that the referee finds satisfiable");
        }
        return true;
    }

    // The solver treats edits apart from constraints, the referee does not. A strong edit
    // suggested to 300 therefore becomes an equality with 300 at strong.
    std::vector<Constraint> system() const {
        std::vector<Constraint> all = _live;
        for (const Edit& e : _edits)
            all.push_back((e.variable == e.value).withStrength(e.strength));
        return all;
    }

    // The helpers receive only the constraints and read the solution through their variables, so
    // updateVariables() has to run first. Required rows are tested before the optimum, since
    // errors per level mean little once a required row is broken.
    bool check(const char* when) {
        ++_checks;
        _solver.updateVariables();
        const std::vector<Constraint> all = system();
        const double residual = worstRequiredViolation(all);
        // Recorded before the test, so the printed figure includes a failing residual. The two
        // error figures below cover only checks that passed.
        _worstResidual = std::max(_worstResidual, residual);
        if (residual > 1e-6) {
            double largest = 0;
            for (const Variable& v : _variables)
                largest = std::max(largest, std::abs(v.value()));
            return fail(std::string(when) + ": a required constraint broken by " +
                        std::to_string(residual) + ", largest value " + std::to_string(largest));
        }
        const ExactOptimum exact = ExactReferee::solve(all);
        // The counterpart of the test in add(): the solver accepted all these rows, so the referee
        // must find a solution too.
        if (!exact.feasible) return fail(std::string(when) + ": the referee finds no solution");
        const ErrorLevels errors = errorLevels(all), sizes = magnitudes(all);
        const std::string diff = compareWithOptimum(errors, exact.errors, 1e-6, sizes);
        if (!diff.empty()) return fail(std::string(when) + ": " + diff);
        _worstError = std::max(_worstError, worstRelativeError(errors, exact.errors, sizes));
        _worstRawError = std::max(_worstRawError, worstRelativeError(errors, exact.errors));
        return true;
    }

    // Returns false so that bool methods can return the call directly; run() drops that value with
    // a comma and returns _failure. The log is copied at this moment and ends with the operation
    // that failed.
    bool fail(const std::string& why) {
        _failure = why + "\n" + _log;
        return false;
    }

    Kind _kind;
    std::mt19937 _rng;
    Solver _solver;
    std::vector<Variable> _variables;
    std::vector<Constraint> _live, _removed;
    std::vector<Edit> _edits;
    std::string _log, _failure;
    int _checks = 0, _refusals = 0;
    double _worstResidual = 0, _worstError = 0, _worstRawError = 0;
};

// Each kind's seeds in kShards parts of their own, so that ctest runs them side by side.
constexpr int kShards = 4;

struct Shard {
    Kind kind;
    int index;
};

class RandomSystems : public ::testing::TestWithParam<Shard> {};

TEST_P(RandomSystems, MatchTheExactOptimum) {
    const int seeds = seedCount();
    // Integer division splits the seeds without gap or overlap: 10 seeds give 1-2, 3-5, 6-7 and
    // 8-10. With fewer seeds than shards some ranges are empty, such as 1-0 for the first shard of
    // 3 seeds, and the loop does not run.
    const int first = GetParam().index * seeds / kShards + 1;
    const int last = (GetParam().index + 1) * seeds / kShards;
    const auto start = std::chrono::steady_clock::now();
    int checks = 0, refusals = 0, failures = 0;
    double worstResidual = 0, worstError = 0, worstRawError = 0;
    for (int seed = first; seed <= last; ++seed) {
        RandomRun run(GetParam().kind, static_cast<unsigned>(seed));
        const std::string failure = run.run();
        checks += run.checks();
        refusals += run.refusals();
        worstResidual = std::max(worstResidual, run.worstResidual());
        worstError = std::max(worstError, run.worstError());
        worstRawError = std::max(worstRawError, run.worstRawError());
        if (!failure.empty()) {
            ++failures;
            // This does not end the test, so further seeds run and the figures are still printed.
            // After three failures the loop stops, though the printed range remains the planned
            // one.
            ADD_FAILURE() << "seed " << seed << ": " << failure;
            if (failures >= 3) break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seeds %d-%d: %d checks against the exact optimum, %d failed, %d refusals "
                "confirmed, worst required violation beyond rounding %.3g, worst relative error "
                "beyond rounding %.3g (%.3g before the allowance), %.1f s\n",
                first, last, checks, failures, refusals, worstResidual, worstError, worstRawError,
                seconds);
}

std::vector<Shard> shards() {
    std::vector<Shard> out;
    for (Kind kind : {Kind::Layout, Kind::Mild, Kind::IllConditioned}) {
        for (int index = 0; index < kShards; ++index)
            out.push_back({kind, index});
    }
    return out;
}

// Gives names such as Layout_1of4. They must be unique and may hold only letters, digits and
// underscores, as GoogleTest requires.
std::string shardName(const ::testing::TestParamInfo<Shard>& info) {
    const char* const names[] = {"Layout", "Mild", "IllConditioned"};
    return std::string(names[static_cast<int>(info.param.kind)]) + "_" +
           std::to_string(info.param.index + 1) + "of" + std::to_string(kShards);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RandomSystems, ::testing::ValuesIn(shards()), shardName);

} // namespace
} // namespace cassowary::testing
