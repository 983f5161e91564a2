// Hit-testing a tree of 1,000 views, 20 deep (50 stacks of 20 nested views side by side), at a
// point in the deepest view of the stack tried last, through "hitTest:withEvent:" and
// "pointInside:withEvent:" as UIKit sends them, against a plain recursive walk of the same tree
// with the same rules (hidden, alpha, interaction, bounds, transforms) that calls nothing through
// the runtime. Both run in turns in each iteration; the ratio is printed (target: at most 1.5x).

#include <CoreGraphics/CGAffineTransform.h>
#include <UIKit/UIView.h>

#include "Comparison.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kStacks = 50;
constexpr int kDepth = 20;

struct Tree {
    Ref<UIView> root = UIView::alloc()->initWithFrame({{0, 0}, {kStacks * 20.0, 800}});
    UIView* deepest = nullptr;

    Tree() {
        for (int s = 0; s < kStacks; ++s) {
            UIView* parent = root;
            for (int d = 0; d < kDepth; ++d) {
                // Each level one point inside the one above.
                const CGRect frame = d == 0 ? CGRect{{s * 20.0, 0}, {20, 800}}
                                            : CGRect{{0.5, 1}, {19 - d * 0.9, 798 - d * 2.0}};
                Ref<UIView> v = UIView::alloc()->initWithFrame(frame);
                parent->addSubview(v);
                parent = v;
            }
            if (s == 0) deepest = parent;
        }
    }
};

// The same rules as UIView's hitTest:withEvent:, in plain C++.
UIView* plainHitTest(UIView* view, CGPoint point) {
    if (view->isHidden() || !view->isUserInteractionEnabled() || view->alpha() < 0.01)
        return nullptr;
    if (!CGRectContainsPoint(view->bounds(), point)) return nullptr;
    const std::vector<Ref<UIView>>& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        UIView* sub = it->get();
        const CGRect b = sub->bounds();
        const CGPoint c = sub->center();
        const CGPoint offset{point.x - c.x, point.y - c.y};
        const CGAffineTransform t = sub->transform();
        const CGPoint local = t == CGAffineTransformIdentity
                                  ? offset
                                  : CGPointApplyAffineTransform(offset, CGAffineTransformInvert(t));
        const CGPoint p{local.x + b.origin.x + b.size.width / 2,
                        local.y + b.origin.y + b.size.height / 2};
        if (UIView* hit = plainHitTest(sub, p)) return hit;
    }
    return view;
}

Tree* g_tree = nullptr;

void BM_HitTest(benchmark::State& state) {
    Tree& tree = *g_tree;
    // Inside the deepest view of the first stack: every stack in front of it is tried first.
    const CGPoint point{10, 400};
    if (tree.root->hitTest_withEvent(point, nullptr) != tree.deepest ||
        plainHitTest(tree.root, point) != tree.deepest) {
        state.SkipWithError("the walks do not find the deepest view");
        return;
    }
    bench::compareMicroseconds(
        state, "hit test, 1,000 views 20 deep vs a plain recursive walk", 1.5,
        [&] {
            for (int i = 0; i < 100; ++i)
                benchmark::DoNotOptimize(tree.root->hitTest_withEvent(point, nullptr));
        },
        [&] {
            for (int i = 0; i < 100; ++i)
                benchmark::DoNotOptimize(plainHitTest(tree.root, point));
        },
        bench::Ratio::Median);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Tree tree;
    g_tree = &tree;
    std::printf("tree: %d stacks of %d views; each turn hit-tests 100 times\n", kStacks, kDepth);
    benchmark::RegisterBenchmark("uikit/hit_test_1000_views", BM_HitTest)->MinTime(2.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printComparisons();
    return 0;
}
