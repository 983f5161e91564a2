// Auto Layout of a 300-view tree: the first solve, and the re-solve after one constant changes,
// each against the same system solved by the Cassowary solver alone (the reference), so the
// ratio is what UIKit adds on top of the solver.
//
// The tree: a 390x844 root holding 30 rows stacked top to bottom, each holding 9 cells side by
// side (1 + 30 + 270 = 301 views, 1,200 constraints).
#include <Cassowary/Solver.h>
#include <UIKit/NSLayoutConstraint.h>
#include <UIKit/NSLayoutDimension.h>
#include <UIKit/NSLayoutXAxisAnchor.h>
#include <UIKit/NSLayoutYAxisAnchor.h>
#include <UIKit/UIView.h>

#include "Comparison.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 30;
constexpr int kCells = 9;

// Makes up the UIKit side of the comparison. The constraints are kept apart from the views so that
// building them can stay outside the timed activation.
struct Tree {
    Ref<UIView> root;
    std::vector<Ref<NSLayoutConstraint>> constraints;
    // Also an element of `constraints`. Each later row hangs from the bottom of the row above, so
    // changing this one constant moves all 30 rows.
    Ref<NSLayoutConstraint> firstRowTop;
    // Not owned: it stays valid only while `root` keeps the view hierarchy alive.
    UIView* lastCell = nullptr;
};

// Views and inactive constraints; nothing is solved yet.
Tree makeTree() {
    Tree t;
    t.root = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
    UIView* above = nullptr;
    for (int r = 0; r < kRows; ++r) {
        Ref<UIView> row = UIView::alloc()->init();
        t.root->addSubview(row);
        // Otherwise UIKit would turn the row's autoresizing mask into constraints of its own,
        // which would conflict with the ones below. The root keeps the default, so its frame fixes
        // it at 390 x 844.
        row->setTranslatesAutoresizingMaskIntoConstraints(false);
        // A 1-point gap and a 26-point height put row r at y = 27r + 1: 1, 28, 55 and so on to
        // 784.
        Ref<NSLayoutConstraint> top =
            above ? row->topAnchor()->constraintEqualToAnchor_constant(above->bottomAnchor(), 1)
                  : row->topAnchor()->constraintEqualToAnchor_constant(t.root->topAnchor(), 1);
        if (!above) t.firstRowTop = top;
        t.constraints.insert(
            t.constraints.end(),
            {top, row->leadingAnchor()->constraintEqualToAnchor(t.root->leadingAnchor()),
             row->trailingAnchor()->constraintEqualToAnchor(t.root->trailingAnchor()),
             row->heightAnchor()->constraintEqualToConstant(26)});
        UIView* left = nullptr;
        for (int c = 0; c < kCells; ++c) {
            Ref<UIView> cell = UIView::alloc()->init();
            row->addSubview(cell);
            cell->setTranslatesAutoresizingMaskIntoConstraints(false);
            // Widths are a tenth of the row's 390 points, so cell c starts at 2 + 41c and is 39
            // wide; insets of 2 at top and bottom leave 22 of the row's 26 points.
            t.constraints.insert(
                t.constraints.end(),
                {left ? cell->leadingAnchor()->constraintEqualToAnchor_constant(
                            left->trailingAnchor(), 2)
                      : cell->leadingAnchor()->constraintEqualToAnchor_constant(
                            row->leadingAnchor(), 2),
                 cell->topAnchor()->constraintEqualToAnchor_constant(row->topAnchor(), 2),
                 cell->bottomAnchor()->constraintEqualToAnchor_constant(row->bottomAnchor(), -2),
                 cell->widthAnchor()->constraintEqualToAnchor_multiplier(row->widthAnchor(), 0.1)});
            left = cell;
            t.lastCell = cell;
        }
        above = row;
    }
    return t;
}

// The same system on the solver alone: left, top, width, height per view.
struct RawTree {
    // Copies of a Box must refer to the same solver unknowns: the constructor chains rows and
    // cells through copies, and the benchmarks read results through `lastCell`.
    struct Box {
        cassowary::Variable l, t, w, h;
    };
    cassowary::Solver solver;
    std::vector<cassowary::Constraint> constraints;
    // Only an initial value; the constructor replaces it with the first row's real top constraint
    // before anything reaches the solver.
    cassowary::Constraint firstRowTop = cassowary::Expression(0.0) == 0.0;
    Box root, firstRow, lastCell;

    RawTree() {
        using cassowary::Expression;
        // These four equalities pin the root, the part its frame plays in the UIKit tree.
        constraints = {Expression(root.l) == 0.0, Expression(root.t) == 0.0,
                       Expression(root.w) == 390.0, Expression(root.h) == 844.0};
        Box above = root;
        for (int r = 0; r < kRows; ++r) {
            Box row;
            const cassowary::Constraint top = r == 0
                                                  ? (Expression(row.t) == root.t + 1.0)
                                                  : (Expression(row.t) == above.t + above.h + 1.0);
            if (r == 0) {
                firstRowTop = top;
                firstRow = row;
            }
            // A box has no trailing edge or bottom of its own, so those anchors are written as l +
            // w and t + h.
            constraints.insert(constraints.end(),
                               {top, Expression(row.l) == root.l, row.l + row.w == root.l + root.w,
                                Expression(row.h) == 26.0});
            Box left = row;
            for (int c = 0; c < kCells; ++c) {
                Box cell;
                constraints.insert(constraints.end(),
                                   {c == 0 ? (Expression(cell.l) == row.l + 2.0)
                                           : (Expression(cell.l) == left.l + left.w + 2.0),
                                    Expression(cell.t) == row.t + 2.0,
                                    cell.t + cell.h == row.t + row.h - 2.0,
                                    Expression(cell.w) == row.w * 0.1});
                left = cell;
                lastCell = cell;
            }
            above = row;
        }
    }
    void addAll() {
        for (const cassowary::Constraint& c : constraints)
            solver.addConstraint(c);
        // Writes the solution back into the variables; value() does not reflect the new
        // constraints before this.
        solver.updateVariables();
    }
};

void BM_FullLayout_UIKit(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Tree t = makeTree();
        state.ResumeTiming();
        // Activation is timed together with the layout pass, so the work counts whichever of the
        // two calls does it.
        NSLayoutConstraint::activateConstraints(t.constraints);
        t.root->layoutIfNeeded();
        benchmark::DoNotOptimize(t.lastCell->frame());
        state.PauseTiming();
        // Releases the views and constraints while the clock is stopped; left to the end of the
        // scope, their teardown would be timed.
        t = Tree();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullLayout_UIKit)->Unit(benchmark::kMicrosecond);

void BM_FullLayout_SolverOnly(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that reset() below can destroy the system with the timer paused.
        auto raw = std::make_unique<RawTree>();
        state.ResumeTiming();
        raw->addAll();
        benchmark::DoNotOptimize(raw->lastCell.l.value());
        state.PauseTiming();
        raw.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullLayout_SolverOnly)->Unit(benchmark::kMicrosecond);

void BM_Resolve_UIKit(benchmark::State& state) {
    Tree t = makeTree();
    // The first solve happens before the loop, leaving only the re-solve to be measured.
    NSLayoutConstraint::activateConstraints(t.constraints);
    t.root->layoutIfNeeded();
    double constant = 1;
    for (auto _ : state) {
        // Alternates 3, 1, 3, ..., starting from the 1 that makeTree used, so every iteration
        // makes a real change.
        constant = constant == 1 ? 3 : 1;
        t.firstRowTop->setConstant(constant);
        t.root->layoutIfNeeded();
        benchmark::DoNotOptimize(t.lastCell->frame());
    }
    // Checked once, after timing. The last row must be at 29 * 27 + constant, which is 784 or 786,
    // while the last cell's frame is relative to its row and so the same for both constants.
    if (t.lastCell->superview()->frame().origin.y != (kRows - 1) * 27 + constant ||
        t.lastCell->frame() != CGRectMake(2 + 8 * 41, 2, 39, 22))
        state.SkipWithError("wrong layout");
}
BENCHMARK(BM_Resolve_UIKit)->Unit(benchmark::kMicrosecond);

void BM_Resolve_SolverOnly(benchmark::State& state) {
    RawTree raw;
    raw.addAll();
    double constant = 1;
    for (auto _ : state) {
        constant = constant == 1 ? 3 : 1;
        // The constant is changed by swapping constraints. The old one goes first, since both
        // together would demand two different tops for the row, and `firstRowTop` must always hold
        // the one now in the solver for the next removal to find it.
        raw.solver.removeConstraint(raw.firstRowTop);
        raw.firstRowTop = cassowary::Expression(raw.firstRow.t) == raw.root.t + constant;
        raw.solver.addConstraint(raw.firstRowTop);
        raw.solver.updateVariables();
        benchmark::DoNotOptimize(raw.lastCell.t.value());
    }
}
BENCHMARK(BM_Resolve_SolverOnly)->Unit(benchmark::kMicrosecond);

// UIKit's layout against the solver alone, for the full layout and the re-solve.
void printLayoutRatios(bench::TimesReporter::Times times) {
    for (const char* what : {"FullLayout", "Resolve"}) {
        const std::string ui = std::string("BM_") + what + "_UIKit";
        const std::string ref = std::string("BM_") + what + "_SolverOnly";
        // A pair is skipped when either benchmark did not run, for example because of a filter.
        // Testing count() first also keeps operator[] from inserting empty entries, and the last
        // test avoids dividing by zero.
        if (times.count(ui) && times.count(ref) && times[ref] > 0)
            std::printf("%s: UIKit %.1f us, solver alone %.1f us, ratio %.2fx\n", what, times[ui],
                        times[ref], times[ui] / times[ref]);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::TimesReporter reporter(printLayoutRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
