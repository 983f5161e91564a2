/*
 * Holds the solver to answers worked out by hand, mostly through tables of cases that add
 * constraints or suggest values, call updateVariables() and then read the variables. Values are
 * compared within a small tolerance. Where an operation must leave no trace, the text from dump()
 * is compared exactly before and after it, or between two solvers with the same history. Several
 * tests run all their cases on one solver, so anything a case leaves behind shows up in the next.
 * Both fixtures build their system in SetUp, where a fatal failure keeps the test body from
 * running.
 */
#include <Cassowary/Solver.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace cassowary {
namespace {

// An absolute tolerance, suited to expected values of up to a few hundred; long sums of variables
// use a looser one.
constexpr double kTolerance = 1e-6;

// The midpoint example of the Cassowary paper: xm = (xl + xr) / 2, xl + 10 <= xr, xr <= 100,
// xl >= 0, with xm dragged through an edit. Stays keep xl (medium) and xr (weak) where they were
// put, so that every drag has one answer, worked out by hand in the table below.
class MidpointExample : public ::testing::Test {
protected:
    // The stays at 10 and 90 agree with the required rows, so the start has no error at any level.
    // A drag then has to give up a stay, and the different strengths decide which: the weak one on
    // xr goes first.
    void SetUp() override {
        for (const Constraint& c :
             {Constraint(xm == (xl + xr) / 2), Constraint(xl + 10 <= xr), Constraint(xr <= 100),
              Constraint(xl >= 0), (xl == 10).withStrength(Strength::medium()),
              (xr == 90).withStrength(Strength::weak())}) {
            ASSERT_EQ(solver.addConstraint(c), Result::Ok);
        }
        solver.updateVariables();
    }

    Solver solver;
    Variable xl{"xl"}, xm{"xm"}, xr{"xr"};
};

TEST_F(MidpointExample, StartsAtTheStays) {
    EXPECT_NEAR(xl.value(), 10, kTolerance);
    EXPECT_NEAR(xr.value(), 90, kTolerance);
    EXPECT_NEAR(xm.value(), 50, kTolerance);
}

TEST_F(MidpointExample, DraggingTheMidpoint) {
    ASSERT_EQ(solver.addEditVariable(xm, Strength::strong()), Result::Ok);
    struct Drag {
        const char* name;
        double suggested, xl, xm, xr;
    };
    // The rows run in order on one solver with one edit, so each drag starts from the state the
    // last one left, yet the answer must depend on the suggestion alone. For 30, xl + xr has to be
    // 60: the medium stay keeps xl at 10 and the weak one lets xr drop to 50.
    const std::vector<Drag> drags = {
        // xl + xr = 120 with xr <= 100: xl gives up its stay as little as it can.
        {"right end hits its bound", 60, 20, 60, 100},
        {"both ends pinned", 95, 90, 95, 100},
        // The required constraints cap xm at 95; the strong edit yields.
        {"beyond the right bound", 110, 90, 95, 100},
        // xl >= 0 and xr >= xl + 10 hold xm at 5 or more.
        {"beyond the left bound", 0, 0, 5, 10},
        {"back to the start", 50, 10, 50, 90},
        {"inside the span", 30, 10, 30, 50},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        ASSERT_EQ(solver.suggestValue(xm, d.suggested), Result::Ok);
        solver.updateVariables();
        EXPECT_NEAR(xl.value(), d.xl, kTolerance);
        EXPECT_NEAR(xm.value(), d.xm, kTolerance);
        EXPECT_NEAR(xr.value(), d.xr, kTolerance);
    }
}

TEST_F(MidpointExample, AddingAnEditDoesNotMoveTheSolution) {
    // No value is suggested yet, so the new edit must take the current 90 as its target. Any other
    // starting value would pull xr away at strong.
    ASSERT_EQ(solver.addEditVariable(xr, Strength::strong()), Result::Ok);
    solver.updateVariables();
    EXPECT_NEAR(xr.value(), 90, kTolerance);
    EXPECT_NEAR(xm.value(), 50, kTolerance);

    // The strong edit beats the weak stay at 90. Nothing forces xl off its own stay, so it keeps
    // 10 and the midpoint becomes (10 + 70) / 2 = 40.
    ASSERT_EQ(solver.suggestValue(xr, 70), Result::Ok);
    solver.updateVariables();
    EXPECT_NEAR(xr.value(), 70, kTolerance);
    EXPECT_NEAR(xl.value(), 10, kTolerance);
    EXPECT_NEAR(xm.value(), 40, kTolerance);

    // Without the edit, the weak stay pulls xr back.
    ASSERT_EQ(solver.removeEditVariable(xr), Result::Ok);
    solver.updateVariables();
    EXPECT_NEAR(xr.value(), 90, kTolerance);
    EXPECT_FALSE(solver.hasEditVariable(xr));
}

TEST(Solver, StrongerLevelsWinOutright) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, Strength>> targets; // x == value at strength
        double expected;
    };
    // Two neighbouring priorities, used below to show that one point of difference already makes a
    // separate level, which four constraints at 750 cannot outvote.
    const Strength p751 = Strength::fromLayoutPriority(751);
    const Strength p750 = Strength::fromLayoutPriority(750);
    // A stronger level is settled before a weaker one counts. With one strong target at 0 and five
    // weak ones at 100, the answer is 0 although the weak errors add up to 500. Within one level
    // the sum decides: for targets 0, 10 and 11 it is 21 at 0, 11 at 10 and 12 at 11, so 10 wins.
    const std::vector<Case> cases = {
        {"strong over weak", {{10, Strength::weak()}, {20, Strength::strong()}}, 20},
        {"required over strong", {{20, Strength::strong()}, {30, Strength::required()}}, 30},
        {"medium over weak, either order", {{5, Strength::medium()}, {7, Strength::weak()}}, 5},
        {"one strong outweighs many weak",
         {{0, Strength::strong()},
          {100, Strength::weak()},
          {100, Strength::weak()},
          {100, Strength::weak()},
          {100, Strength::weak()},
          {100, Strength::weak()}},
         0},
        {"adjacent priorities are still levels",
         {{1, p751}, {2, p750}, {2, p750}, {2, p750}, {2, p750}},
         1},
        // Within a level the absolute errors add up: the median wins.
        {"same level takes the median",
         {{0, Strength::weak()}, {10, Strength::weak()}, {11, Strength::weak()}},
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solver solver;
        Variable x("x");
        for (const auto& [value, strength] : c.targets) {
            // Each comparison builds a constraint of its own, so repeated targets such as the five
            // at 100 count as five constraints and are not refused as duplicates. They go in as
            // listed, so some cases add the stronger one first and others last.
            ASSERT_EQ(solver.addConstraint((x == value).withStrength(strength)), Result::Ok);
        }
        solver.updateVariables();
        EXPECT_NEAR(x.value(), c.expected, kTolerance);
    }
}

TEST(Solver, Inequalities) {
    struct Case {
        const char* name;
        // The constraints need variables that exist only inside the loop, so a case stores a
        // function that builds them. The lambdas capture nothing and therefore convert to a plain
        // function pointer.
        std::vector<Constraint> (*build)(Variable x, Variable y);
        double x, y;
    };
    // Where y is in no constraint it is expected to stay at 0. In the coupled case the medium wish
    // fixes x at 10; then x + y <= 10 allows y up to 0 and x - y >= 2 up to 8, so the weak wish
    // for 10 gets y only to 0. An inequality below required costs just what it is missed by: x >=
    // 40 at x = 30 has an error of 10.
    const std::vector<Case> cases = {
        {"upper bound stops a weak pull",
         [](Variable x, Variable) {
             return std::vector<Constraint>{x <= 50, (x == 80).withStrength(Strength::weak())};
         },
         50, 0},
        {"lower bound stops a weak pull",
         [](Variable x, Variable) {
             return std::vector<Constraint>{x >= 20, (x == 0).withStrength(Strength::weak())};
         },
         20, 0},
        {"inside a band the pull is met",
         [](Variable x, Variable) {
             return std::vector<Constraint>{x >= 10, x <= 20,
                                            (x == 15).withStrength(Strength::weak())};
         },
         15, 0},
        {"a non-required inequality yields to a stronger equality",
         [](Variable x, Variable) {
             return std::vector<Constraint>{(x >= 40).withStrength(Strength::weak()),
                                            (x == 30).withStrength(Strength::medium())};
         },
         30, 0},
        {"coupled bounds",
         [](Variable x, Variable y) {
             // x + y <= 10, x - y >= 2, and weak wishes x = 10, y = 10.
             return std::vector<Constraint>{x + y <= 10, x - y >= 2,
                                            (x == 10).withStrength(Strength::medium()),
                                            (y == 10).withStrength(Strength::weak())};
         },
         10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solver solver;
        Variable x("x"), y("y");
        for (const Constraint& constraint : c.build(x, y)) {
            ASSERT_EQ(solver.addConstraint(constraint), Result::Ok);
        }
        solver.updateVariables();
        EXPECT_NEAR(x.value(), c.x, kTolerance);
        EXPECT_NEAR(y.value(), c.y, kTolerance);
    }
}

TEST(Solver, RemovingAConstraintRestoresTheEarlierSolution) {
    Solver solver;
    Variable left("left"), width("width"), right("right");
    ASSERT_EQ(solver.addConstraint(right == left + width), Result::Ok);
    ASSERT_EQ(solver.addConstraint(left >= 0), Result::Ok);
    ASSERT_EQ(solver.addConstraint((left == 10).withStrength(Strength::strong())), Result::Ok);
    ASSERT_EQ(solver.addConstraint((width == 100).withStrength(Strength::weak())), Result::Ok);
    solver.updateVariables();
    // The baseline in the order left, width, right. The system has a single best answer, so a
    // return to it can be tested by value.
    const double before[] = {left.value(), width.value(), right.value()};
    EXPECT_NEAR(before[0], 10, kTolerance);
    EXPECT_NEAR(before[1], 100, kTolerance);
    EXPECT_NEAR(before[2], 110, kTolerance);

    struct Case {
        const char* name;
        Constraint change;
    };
    // Each change overrides the weak width and leaves left at 10. The resulting left, width and
    // right are 10, 40, 50 for the first; 10, 20, 30 for the second; 10, 5, 15 for the third; and
    // 10, 490, 500 for the last.
    const std::vector<Case> cases = {
        {"required equality", right == 50},
        {"required inequality", right <= 30},
        {"strong preference", (width == 5).withStrength(Strength::strong())},
        {"medium inequality", (right >= 500).withStrength(Strength::medium())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(solver.addConstraint(c.change), Result::Ok);
        solver.updateVariables();
        // Without this test a solver that ignored the change would pass, since it would trivially
        // be back at the baseline. The first case moves width and right by 60 each, a sum of 120.
        EXPECT_GT(std::abs(left.value() - before[0]) + std::abs(width.value() - before[1]) +
                      std::abs(right.value() - before[2]),
                  1.0)
            << "the change should move the solution";
        ASSERT_EQ(solver.removeConstraint(c.change), Result::Ok);
        solver.updateVariables();
        EXPECT_NEAR(left.value(), before[0], kTolerance);
        EXPECT_NEAR(width.value(), before[1], kTolerance);
        EXPECT_NEAR(right.value(), before[2], kTolerance);
    }
}

TEST(Solver, RemovingEverythingEmptiesTheTableau) {
    Solver solver;
    Variable x("x"), y("y");
    // The strong x <= 1 contradicts the required x >= 2, so the tableau carries an error that
    // cannot be removed while both are in. The removals have to clear that state as well.
    std::vector<Constraint> all = {x + y == 10, x >= 2, (y == 3).withStrength(Strength::weak()),
                                   (x <= 1).withStrength(Strength::strong())};
    for (const Constraint& c : all)
        ASSERT_EQ(solver.addConstraint(c), Result::Ok);
    ASSERT_EQ(solver.addEditVariable(y, Strength::medium()), Result::Ok);
    // Shows that dump() has something to say here; otherwise the empty text at the end would prove
    // nothing.
    ASSERT_FALSE(solver.dump().empty());
    for (const Constraint& c : all)
        ASSERT_EQ(solver.removeConstraint(c), Result::Ok);
    // The edit goes last, so for a moment the solver holds an edit on a variable that no
    // constraint mentions.
    ASSERT_EQ(solver.removeEditVariable(y), Result::Ok);
    EXPECT_EQ(solver.dump(), "");
}

TEST(Solver, RedundantRequiredConstraintsAreAccepted) {
    Solver solver;
    Variable x("x"), y("y");
    // The first two already fix both variables at 10. The other three follow from them and must be
    // accepted as consistent although they add no new information.
    Constraint a = x == 10, b = y == x, c = y == 10, d = x + y == 20, e = x <= 10;
    for (const Constraint& k : {a, b, c, d, e})
        ASSERT_EQ(solver.addConstraint(k), Result::Ok);
    // Each of them may go; the others still pin both variables.
    ASSERT_EQ(solver.removeConstraint(a), Result::Ok);
    // With a and d gone, y == x and y == 10 still determine both variables.
    ASSERT_EQ(solver.removeConstraint(d), Result::Ok);
    solver.updateVariables();
    EXPECT_NEAR(x.value(), 10, kTolerance);
    EXPECT_NEAR(y.value(), 10, kTolerance);
    // Now only y == x and x <= 10 are left, so the weak wish can move both variables to 3. If a
    // removed equality still had an effect, they would stay at 10.
    ASSERT_EQ(solver.removeConstraint(c), Result::Ok);
    ASSERT_EQ(solver.addConstraint((x == 3).withStrength(Strength::weak())), Result::Ok);
    solver.updateVariables();
    EXPECT_NEAR(x.value(), 3, kTolerance);
    EXPECT_NEAR(y.value(), 3, kTolerance);
}

TEST(Solver, RemovingOneOfTwoDependentEqualitiesKeepsTheOther) {
    // x == 10 and 2x == 20 say the same thing; with either gone the other must still pin x,
    // against a weak pull and a looser bound that would both let it move to 15.
    for (bool removeFirst : {true, false}) {
        SCOPED_TRACE(removeFirst ? "remove x == 10" : "remove 2x == 20");
        Solver solver;
        Variable x("x");
        Constraint once = x == 10, twice = 2 * x == 20;
        for (const Constraint& c :
             {once, twice, Constraint(x <= 15), (x == 40).withStrength(Strength::weak())}) {
            ASSERT_EQ(solver.addConstraint(c), Result::Ok);
        }
        // The removed equality is once the row that went in first and once the one that was
        // redundant on arrival, since a solver may store the two differently.
        ASSERT_EQ(solver.removeConstraint(removeFirst ? once : twice), Result::Ok);
        solver.updateVariables();
        EXPECT_NEAR(x.value(), 10, kTolerance);
        // With both equalities gone, the weak pull towards 40 takes x as far as the bound at 15.
        // This shows that the second removal really freed it.
        ASSERT_EQ(solver.removeConstraint(removeFirst ? twice : once), Result::Ok);
        solver.updateVariables();
        EXPECT_NEAR(x.value(), 15, kTolerance);
    }
}

// A small layout with preferences of several strengths and a moved edit, so that a refused
// constraint has pivots it could leave behind.
void buildLayout(Solver& solver, const Variable& x, const Variable& y, const Variable& z) {
    // Before the edit x is 70 and the bound of 100 holds y at 30, short of its wish for 60.
    for (const Constraint& c :
         {Constraint(x >= 0), Constraint(y >= 0), Constraint(x + y <= 100), Constraint(z == x + y),
          (x == 70).withStrength(Strength::strong()), (y == 60).withStrength(Strength::medium()),
          (z >= 90).withStrength(Strength::weak()), (x - y == 5).withStrength(Strength::weak())}) {
        ASSERT_EQ(solver.addConstraint(c), Result::Ok);
    }
    ASSERT_EQ(solver.addEditVariable(y, Strength::strong()), Result::Ok);
    // Moves y from 30 to 20, which gives x = 70, y = 20 and z = 90. The weak z >= 90 is just met,
    // while y == 60 and x - y == 5 are left with errors of 40 and 45.
    ASSERT_EQ(solver.suggestValue(y, 20), Result::Ok);
}

class UnsatisfiableFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside buildLayout returns only from that function. The wrapper passes
        // it on, so no test runs on a half-built system.
        ASSERT_NO_FATAL_FAILURE(buildLayout(solver, x, y, z));
        solver.updateVariables();
    }

    Solver solver;
    Variable x{"x"}, y{"y"}, z{"z"}, fresh{"fresh"};
};

TEST_F(UnsatisfiableFixture, RefusedConstraintLeavesTheSolverAsItWas) {
    struct Case {
        const char* name;
        Constraint constraint;
    };
    // All cases are required and clash with required rows, since z equals x + y and lies between 0
    // and 100. With y >= 0, x cannot exceed 100 either. The constant case states 1 = 0. In the
    // last one the new variable has the coefficient 0, so it cannot help, and the refusal must not
    // leave it in the solver.
    const std::vector<Case> cases = {
        {"equality against equalities", z == 150},
        {"inequality against the bound", x + y >= 101},
        {"lower bound over the upper one", x >= 120},
        {"negative sum", z <= -1},
        {"constant contradiction", Constraint(Expression(1.0), Relation::Equal)},
        {"a new variable cannot rescue it", z + 0 * fresh >= 200},
    };
    const std::string before = solver.dump();
    const double values[] = {x.value(), y.value(), z.value()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(solver.addConstraint(c.constraint), Result::UnsatisfiableConstraint);
        EXPECT_FALSE(solver.hasConstraint(c.constraint));
        EXPECT_EQ(solver.dump(), before);
        solver.updateVariables();
        // Compared exactly, without a tolerance: after a refusal the values must be the very same
        // numbers, not a fresh solution that happens to be close.
        EXPECT_EQ(x.value(), values[0]);
        EXPECT_EQ(y.value(), values[1]);
        EXPECT_EQ(z.value(), values[2]);
        // Confirms that the refused constraint is not registered anywhere, so it cannot be removed
        // either.
        EXPECT_EQ(solver.removeConstraint(c.constraint), Result::UnknownConstraint);
    }
}

TEST_F(UnsatisfiableFixture, RefusalDoesNotChangeLaterAnswers) {
    // A twin that never saw the refused constraint must go on giving the same answers.
    Solver twin;
    // The same names as in the fixture, so that a name in the dump cannot make the texts differ.
    // The dumps are compared once before the refusal to establish that both solvers start equal.
    Variable tx("x"), ty("y"), tz("z");
    ASSERT_NO_FATAL_FAILURE(buildLayout(twin, tx, ty, tz));
    ASSERT_EQ(twin.dump(), solver.dump());

    ASSERT_EQ(solver.addConstraint(x + y >= 150), Result::UnsatisfiableConstraint);
    // With x wanted at 70, the suggestions 45 and 99 exceed the bound of 100 and 0 and 7.5 do not,
    // so the edit goes in and out of conflict. Both solvers must reach the same dump at each step,
    // not just equally good answers.
    for (double v : {0.0, 45.0, 99.0, 7.5}) {
        SCOPED_TRACE(v);
        ASSERT_EQ(solver.suggestValue(y, v), Result::Ok);
        ASSERT_EQ(twin.suggestValue(ty, v), Result::Ok);
        EXPECT_EQ(solver.dump(), twin.dump());
    }
    // A constraint added after the refusal must also lead both solvers to the same state, not only
    // suggestions to an existing edit.
    ASSERT_EQ(solver.addConstraint(x <= 10), Result::Ok);
    ASSERT_EQ(twin.addConstraint(tx <= 10), Result::Ok);
    EXPECT_EQ(solver.dump(), twin.dump());
}

TEST(Solver, ErrorsAreReportedAndChangeNothing) {
    Solver solver;
    Variable x("x"), y("y"), stranger("stranger");
    Constraint known = x + y == 10;
    Constraint neverAdded = x == 1;
    ASSERT_EQ(solver.addConstraint(known), Result::Ok);
    ASSERT_EQ(solver.addConstraint((x == 4).withStrength(Strength::weak())), Result::Ok);
    ASSERT_EQ(solver.addEditVariable(y, Strength::strong()), Result::Ok);

    struct Case {
        const char* name;
        // Everything a case may need is passed in, because the lambdas capture nothing and convert
        // to this function pointer. Each one names only the parameters it uses.
        Result (*call)(Solver&, Variable x, Variable y, Variable stranger, const Constraint& known,
                       const Constraint& neverAdded);
        Result expected;
    };
    // The cases do not depend on their order, since none may change the solver. Two points are
    // easy to miss: constraints are told apart by identity, which copies share, and an infinite
    // bound is refused even in x <= infinity, where it would restrict nothing.
    const std::vector<Case> cases = {
        {"constraint added twice",
         [](Solver& s, Variable, Variable, Variable, const Constraint& k, const Constraint&) {
             return s.addConstraint(k);
         },
         Result::DuplicateConstraint},
        {"removing a constraint never added",
         [](Solver& s, Variable, Variable, Variable, const Constraint&, const Constraint& n) {
             return s.removeConstraint(n);
         },
         Result::UnknownConstraint},
        {"a copy of a constraint is the constraint",
         [](Solver& s, Variable, Variable, Variable, const Constraint& k, const Constraint&) {
             Constraint copy = k;
             return s.addConstraint(copy);
         },
         Result::DuplicateConstraint},
        {"edit variable added twice",
         [](Solver& s, Variable, Variable y, Variable, const Constraint&, const Constraint&) {
             return s.addEditVariable(y, Strength::weak());
         },
         Result::DuplicateEditVariable},
        {"removing an edit never added",
         [](Solver& s, Variable x, Variable, Variable, const Constraint&, const Constraint&) {
             return s.removeEditVariable(x);
         },
         Result::UnknownEditVariable},
        {"suggesting to a variable that is not edited",
         [](Solver& s, Variable, Variable, Variable st, const Constraint&, const Constraint&) {
             return s.suggestValue(st, 3);
         },
         Result::UnknownEditVariable},
        {"required edit",
         [](Solver& s, Variable x, Variable, Variable, const Constraint&, const Constraint&) {
             return s.addEditVariable(x, Strength::required());
         },
         Result::BadStrength},
        {"edit at an invalid strength",
         [](Solver& s, Variable, Variable, Variable st, const Constraint&, const Constraint&) {
             return s.addEditVariable(st, Strength(0));
         },
         Result::BadStrength},
        {"constraint at an invalid strength",
         [](Solver& s, Variable x, Variable, Variable, const Constraint&, const Constraint&) {
             return s.addConstraint((x == 2).withStrength(Strength::fromLayoutPriority(2000)));
         },
         Result::BadStrength},
        {"NaN coefficient",
         [](Solver& s, Variable x, Variable, Variable, const Constraint&, const Constraint&) {
             return s.addConstraint(std::numeric_limits<double>::quiet_NaN() * x == 2);
         },
         Result::NonFiniteValue},
        {"infinite constant",
         [](Solver& s, Variable x, Variable, Variable, const Constraint&, const Constraint&) {
             return s.addConstraint(x <= std::numeric_limits<double>::infinity());
         },
         Result::NonFiniteValue},
        {"NaN suggestion",
         [](Solver& s, Variable, Variable y, Variable, const Constraint&, const Constraint&) {
             return s.suggestValue(y, std::numeric_limits<double>::quiet_NaN());
         },
         Result::NonFiniteValue},
        {"infinite suggestion",
         [](Solver& s, Variable, Variable y, Variable, const Constraint&, const Constraint&) {
             return s.suggestValue(y, -std::numeric_limits<double>::infinity());
         },
         Result::NonFiniteValue},
    };
    const std::string before = solver.dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is compared after each call, so a failure is reported under the case that
        // caused it and not at the end.
        EXPECT_EQ(c.call(solver, x, y, stranger, known, neverAdded), c.expected);
        EXPECT_EQ(solver.dump(), before);
    }
    // Asks the lookups too: the known entries must still be found, and the rejected calls must not
    // have registered neverAdded or an edit on stranger.
    EXPECT_TRUE(solver.hasConstraint(known));
    EXPECT_FALSE(solver.hasConstraint(neverAdded));
    EXPECT_TRUE(solver.hasEditVariable(y));
    EXPECT_FALSE(solver.hasEditVariable(stranger));

    ASSERT_EQ(solver.removeConstraint(known), Result::Ok);
    // The first removal must also drop the constraint from the lookup, so a second one reports it
    // as unknown.
    EXPECT_EQ(solver.removeConstraint(known), Result::UnknownConstraint);
    EXPECT_FALSE(solver.hasConstraint(known));
}

TEST(Solver, ResetForgetsEverything) {
    Solver solver;
    Variable x("x");
    Constraint c = x == 5;
    ASSERT_EQ(solver.addConstraint(c), Result::Ok);
    ASSERT_EQ(solver.addEditVariable(x, Strength::strong()), Result::Ok);
    solver.updateVariables();
    // Follows updateVariables(), so x already holds 5. The reset clears constraints and edits but
    // does not write to the variables.
    solver.reset();
    EXPECT_FALSE(solver.hasConstraint(c));
    EXPECT_FALSE(solver.hasEditVariable(x));
    EXPECT_EQ(solver.dump(), "");
    EXPECT_EQ(x.value(), 5) << "variables keep their last values";
    // The same constraint can go in again and now conflicts with nothing it used to.
    ASSERT_EQ(solver.addConstraint(c), Result::Ok);
    // The contradiction with x == 5 proves that the constraint added again is really in force and
    // not merely registered.
    ASSERT_EQ(solver.addConstraint(x <= 4), Result::UnsatisfiableConstraint);
}

// 300 views laid side by side in a container: equal widths, fixed gaps, a minimum width, and a
// weak wish for a natural width that only wins once the container lets go.
TEST(Solver, ChainOfThreeHundredViews) {
    constexpr int kViews = 300;
    constexpr double kGap = 2;
    constexpr double kContainer = 1000;
    Solver solver;
    std::vector<Variable> left, width;
    for (int i = 0; i < kViews; ++i) {
        left.emplace_back("left" + std::to_string(i));
        width.emplace_back("width" + std::to_string(i));
    }
    ASSERT_EQ(solver.addConstraint(left[0] == 0), Result::Ok);
    for (int i = 0; i < kViews; ++i) {
        ASSERT_EQ(solver.addConstraint(width[i] >= 1), Result::Ok);
        ASSERT_EQ(solver.addConstraint((width[i] == 10).withStrength(Strength::weak())),
                  Result::Ok);
        if (i > 0) {
            // Each view starts where the previous one ends plus the gap, so the last position
            // depends on all the widths before it.
            ASSERT_EQ(solver.addConstraint(left[i] == left[i - 1] + width[i - 1] + kGap),
                      Result::Ok);
            ASSERT_EQ(solver.addConstraint(width[i] == width[0]), Result::Ok);
        }
    }
    // Kept in a variable because the same constraint has to be removed later; building the
    // expression again would give a constraint the solver does not know.
    Constraint container = left[kViews - 1] + width[kViews - 1] == kContainer;
    ASSERT_EQ(solver.addConstraint(container), Result::Ok);
    solver.updateVariables();

    // 300 equal widths and 299 gaps of 2 fill 1000, so a width is (1000 - 598) / 300 = 1.34. That
    // is above the minimum of 1, so the required rows can be met, and far below the weak wish for
    // 10.
    const double expectedWidth = (kContainer - (kViews - 1) * kGap) / kViews;
    for (int i = 0; i < kViews; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NEAR(width[i].value(), expectedWidth, kTolerance);
        // The tolerance is looser than for widths because a position sums up to 299 of them, and
        // small errors add up along the chain.
        ASSERT_NEAR(left[i].value(), i * (expectedWidth + kGap), 1e-5);
    }

    // A container too small for the minimum widths is refused outright.
    EXPECT_EQ(solver.addConstraint(left[kViews - 1] + width[kViews - 1] <= 500),
              Result::UnsatisfiableConstraint);

    // At the minimum width the chain needs 300 + 598 = 898, which is why 500 was refused. Without
    // the container nothing limits the row, so the widths reach 10 and the positions become
    // multiples of 12, which also shows that the refusal left nothing behind.
    ASSERT_EQ(solver.removeConstraint(container), Result::Ok);
    solver.updateVariables();
    for (int i = 0; i < kViews; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NEAR(width[i].value(), 10, kTolerance);
        ASSERT_NEAR(left[i].value(), i * 12, 1e-5);
    }
}

} // namespace
} // namespace cassowary
