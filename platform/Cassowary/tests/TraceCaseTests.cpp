// The recorded traces where the solver once went wrong, replayed: every constraint is accepted
// (the exact referee finds each final system feasible), no required constraint is broken, and the
// errors per level are the exact optimum. The optimum written in a file is that of the system
// the solver had when the trace was recorded: where it then refused a satisfiable constraint,
// that is the system without it, and the full system is held to the referee's optimum.

#include "ExactReferee.h"
#include "TraceCase.h"

#include <Cassowary/Solver.h>

#include <gtest/gtest.h>

#include <string>

namespace cassowary::testing {
namespace {

class RecordedTrace : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordedTrace, ReachesTheExactOptimum) {
    TraceCase trace = TraceCase::load(std::string(CASSOWARY_CASES) + "/" + GetParam());
    for (bool asRecorded : {true, false}) {
        if (!asRecorded && !trace.hasRecordedRefusal()) continue;
        SCOPED_TRACE(asRecorded ? "as recorded" : "with the refused constraint");
        Solver solver;
        ASSERT_EQ(trace.replay(solver, asRecorded), "");
        const std::vector<Constraint> system = trace.finalSystem();
        EXPECT_LE(worstRequiredViolation(system), 1e-6);

        const ExactOptimum exact = ExactReferee::solve(system);
        ASSERT_TRUE(exact.feasible);
        EXPECT_EQ(compareWithOptimum(errorLevels(system), exact.errors, 1e-6), "");
        if (asRecorded) {
            // The referee of the random tests agrees with the recorded optimum, and so does the
            // solver.
            EXPECT_EQ(compareWithOptimum(exact.errors, trace.exactOptimum(), 1e-9), "");
            EXPECT_EQ(compareWithOptimum(errorLevels(system), trace.exactOptimum(), 1e-6), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordedTrace,
                         ::testing::Values("b_1147_pviol.txt", "c_1123_psubopt3.txt",
                                           "c_1481_wrongrefuse.txt", "c_2169_pviol3.txt",
                                           "c_2169_wrongrefuse.txt", "c_3685_psubopt3.txt"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

TEST(TraceCase, RefusesWhatItCannotRead) {
    for (const char* text : {
             "constraints (sum + constant REL 0):\n  c0 [huge] v1 == 0\ntrace:\n",
             "constraints (sum + constant REL 0):\n  c0 [weak] v1 + 2 ==\ntrace:\n",
             "constraints (sum + constant REL 0):\ntrace:\n  add c7 [weak]\n",
             "constraints (sum + constant REL 0):\n  c0 [weak] v1 == 0\ntrace:\n  add c0\n",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TraceCase::parse(text), std::runtime_error);
    }
}

} // namespace
} // namespace cassowary::testing
