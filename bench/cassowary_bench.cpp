// The Cassowary solver on a 300-view tree: a full solve from an empty solver, against the
// re-solve after one constant changes, once through an edit variable (the root's width, which
// moves every view) and once by removing one constraint and adding it back with a new constant.
// The ratios printed at the end say how much the incremental paths save over starting again.
//
// Each case's time per iteration is the solver's absolute figure. To compare with an earlier
// solver, scripts/cassowary-before.sh builds these same cases against the solver of an earlier
// commit, outside this tree, and prints both sides.
//
// The tree is filled breadth first, six children per view; each view has left, top, width and
// height, is inset by 2 into its parent, and lies side by side with its siblings along an axis
// that alternates by depth (a row, then a column, and so on). Siblings want equal lengths
// (medium) and leaves a natural size (weak); lengths are never negative (required).
#include "Comparison.h"

#include <Cassowary/Solver.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using cassowary::Constraint;
using cassowary::Result;
using cassowary::Solver;
using cassowary::Strength;
using cassowary::Variable;

constexpr int kViews = 300;
constexpr int kFanout = 6;
constexpr double kInset = 2;
constexpr double kRootSize = 2000;

struct View {
    Variable left, top, width, height;
    int parent = -1;
    int depth = 0;
    std::vector<int> children;
};

struct Tree {
    std::vector<View> views;
    std::vector<Constraint> constraints;
    // The top inset of the first child of the root's first child: the constant that the
    // remove-and-add benchmark changes.
    int probe = -1;
};

// The root's width is a required constraint unless `editableRoot`, in which case the caller
// drives it through an edit variable.
Tree makeTree(bool editableRoot) {
    Tree tree;
    tree.views.resize(kViews);
    for (int i = 1; i < kViews; ++i) {
        int parent = (i - 1) / kFanout;
        tree.views[i].parent = parent;
        tree.views[i].depth = tree.views[parent].depth + 1;
        tree.views[parent].children.push_back(i);
    }
    std::vector<Constraint>& out = tree.constraints;
    const View& root = tree.views[0];
    out.push_back(root.left == 0);
    out.push_back(root.top == 0);
    out.push_back(root.height == kRootSize);
    if (!editableRoot) out.push_back(root.width == kRootSize);

    for (int p = 0; p < kViews; ++p) {
        const View& parent = tree.views[p];
        // Even depths lay their children out in a row, odd depths in a column.
        const bool row = parent.depth % 2 == 0;
        const Variable& parentStart = row ? parent.left : parent.top;
        const Variable& parentLength = row ? parent.width : parent.height;
        const Variable& parentCrossStart = row ? parent.top : parent.left;
        const Variable& parentCrossLength = row ? parent.height : parent.width;
        for (std::size_t k = 0; k < parent.children.size(); ++k) {
            const View& child = tree.views[parent.children[k]];
            const Variable& start = row ? child.left : child.top;
            const Variable& length = row ? child.width : child.height;
            const Variable& crossStart = row ? child.top : child.left;
            const Variable& crossLength = row ? child.height : child.width;
            if (p == 1 && k == 0) {
                tree.probe = static_cast<int>(out.size());
            }
            out.push_back(crossStart == parentCrossStart + kInset);
            out.push_back(crossStart + crossLength ==
                          parentCrossStart + parentCrossLength - kInset);
            if (k == 0) {
                out.push_back(start == parentStart + kInset);
            } else {
                const View& previous = tree.views[parent.children[k - 1]];
                const Variable& previousStart = row ? previous.left : previous.top;
                const Variable& previousLength = row ? previous.width : previous.height;
                out.push_back(start == previousStart + previousLength + kInset);
                const View& first = tree.views[parent.children[0]];
                out.push_back((length == (row ? first.width : first.height))
                                  .withStrength(Strength::medium()));
            }
            if (k + 1 == parent.children.size()) {
                out.push_back(start + length == parentStart + parentLength - kInset);
            }
        }
    }
    for (const View& view : tree.views) {
        out.push_back(view.width >= 0);
        out.push_back(view.height >= 0);
        if (view.children.empty()) {
            out.push_back((view.width == 30).withStrength(Strength::weak()));
            out.push_back((view.height == 30).withStrength(Strength::weak()));
        }
    }
    return tree;
}

template <class AnySolver>
bool addAll(AnySolver& solver, const Tree& tree, benchmark::State& state) {
    for (const Constraint& c : tree.constraints) {
        if (solver.addConstraint(c) != Result::Ok) {
            state.SkipWithError("the tree's constraints were refused");
            return false;
        }
    }
    return true;
}

// The three cases, on either solver. Each case is a system of its own, so that two solvers in
// turns share no variables: ready() builds it, run() is one timed step, reached() says whether
// the last step's answer is right.
template <class AnySolver>
struct FullSolveCase {
    Tree tree = makeTree(false);
    bool ok = true;
    bool ready(benchmark::State&) { return true; }
    void run(benchmark::State& state) {
        AnySolver solver;
        ok = addAll(solver, tree, state);
        solver.updateVariables();
        benchmark::DoNotOptimize(tree.views.back().width.value());
    }
    bool reached() const { return ok && std::abs(tree.views[0].width.value() - kRootSize) <= 1e-6; }
};

template <class AnySolver>
struct EditCase {
    Tree tree = makeTree(true);
    AnySolver solver;
    bool wide = false;
    bool ready(benchmark::State& state) {
        if (!addAll(solver, tree, state)) return false;
        solver.addEditVariable(tree.views[0].width, Strength::strong());
        solver.suggestValue(tree.views[0].width, kRootSize);
        solver.updateVariables();
        return true;
    }
    void run(benchmark::State&) {
        wide = !wide;
        solver.suggestValue(tree.views[0].width, wide ? kRootSize + 10 : kRootSize);
        solver.updateVariables();
        benchmark::DoNotOptimize(tree.views.back().width.value());
    }
    bool reached() const {
        return std::abs(tree.views[0].width.value() - (wide ? kRootSize + 10 : kRootSize)) <= 1e-6;
    }
};

template <class AnySolver>
struct RemoveAddCase {
    Tree tree = makeTree(false);
    AnySolver solver;
    Constraint current = tree.constraints[tree.probe];
    bool wide = false;
    bool ready(benchmark::State& state) {
        if (!addAll(solver, tree, state)) return false;
        solver.updateVariables();
        return true;
    }
    // Depth 1 lays out in a column, so the probe is the child's left inset.
    const View& probed() const { return tree.views[tree.views[1].children[0]]; }
    void run(benchmark::State&) {
        wide = !wide;
        solver.removeConstraint(current);
        current = probed().left == tree.views[1].left + (wide ? kInset + 1 : kInset);
        solver.addConstraint(current);
        solver.updateVariables();
        benchmark::DoNotOptimize(probed().left.value());
    }
    bool reached() const {
        return std::abs(probed().left.value() - tree.views[1].left.value() -
                        (wide ? kInset + 1 : kInset)) <= 1e-6;
    }
};

template <template <class> class Case>
void runAlone(benchmark::State& state, const char* wrong) {
    Case<Solver> c;
    if (!c.ready(state)) return;
    for (auto _ : state)
        c.run(state);
    if (!c.reached()) state.SkipWithError(wrong);
}

void BM_FullSolve(benchmark::State& state) {
    runAlone<FullSolveCase>(state, "the tree's constraints were refused");
    state.counters["constraints"] = static_cast<double>(makeTree(false).constraints.size());
}
BENCHMARK(BM_FullSolve)->Unit(benchmark::kMillisecond);

void BM_ResolveAfterEdit(benchmark::State& state) {
    runAlone<EditCase>(state, "the edit did not reach the root");
}
BENCHMARK(BM_ResolveAfterEdit)->Unit(benchmark::kMillisecond);

void BM_ResolveAfterRemoveAdd(benchmark::State& state) {
    runAlone<RemoveAddCase>(state, "the new constant did not take");
}
BENCHMARK(BM_ResolveAfterRemoveAdd)->Unit(benchmark::kMillisecond);

// How many times faster each re-solve is than the full solve.
void printResolveRatios(bench::TimesReporter::Times times) {
    const double full = times["BM_FullSolve"];
    for (const char* name : {"BM_ResolveAfterEdit", "BM_ResolveAfterRemoveAdd"}) {
        const double resolve = times[name];
        if (full > 0 && resolve > 0)
            std::printf("full solve / %s: %.1fx\n", name + 3, full / resolve);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::TimesReporter reporter(printResolveRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
