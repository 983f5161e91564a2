// LayoutEngine: the Auto Layout engine of one view tree, owned by the tree's root view.
//
// Every view of the tree has four variables in the root's layout space (its untransformed frame
// composed down from the root, bounds origins ignored, so a scroll view's content does not move
// with its offset): left, top, width and height. The root's are fixed to its bounds size at the
// origin; a view with mask translation on is tied to its superview by its autoresizing mask; a
// view with it off gets its intrinsic content size as hugging (<=) and compression resistance
// (>=) constraints at their priorities. Active NSLayoutConstraints relate the variables directly.
//
// Changes are incremental: adding, removing or changing one constraint changes the solver by that
// constraint; geometry set from outside and intrinsic sizes are re-read by the next update().
// A required constraint that conflicts is logged once and not enforced. Main thread only; the
// engine keeps raw pointers to registered views, which UIView unregisters before they leave the
// tree.
#pragma once

#include <Cassowary/Solver.h>
#include <CoreGraphics/CGGeometry.h>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class NSLayoutConstraint;
class UIView;

namespace uikit {

class LayoutEngine {
public:
    // Registers the whole tree below `root` and the constraints installed in it.
    explicit LayoutEngine(UIView* root);
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // Registers `view` (whose superview is registered) with its subtree, then the constraints
    // installed in that subtree.
    void addSubtree(UIView* view);
    // Forgets `view`'s subtree and every constraint of its views; the constraints stay active.
    void removeSubtree(UIView* view);

    // An activated constraint, installed in this tree: enforced unless it conflicts.
    void addConstraint(NSLayoutConstraint* constraint);
    void removeConstraint(NSLayoutConstraint* constraint);
    // The constant, priority or multiplier of an active constraint changed.
    void constraintChanged(NSLayoutConstraint* constraint);

    // The view's frame was set from outside, or its mask or translation flag changed: its
    // constraints are rebuilt at the next update().
    void geometryChanged(UIView* view);
    // intrinsicContentSize() or a hugging/compression priority changed.
    void intrinsicChanged(UIView* view);

    // Applies what is pending and solves. True when the solution may have changed since the
    // last call.
    bool update();

    bool isRegistered(const UIView* view) const { return _views.count(view) != 0; }
    // The solved frame of a registered non-root view in its superview's coordinates (untransformed,
    // bounds origins ignored), or nullopt.
    std::optional<CGRect> solvedFrame(const UIView* view) const;
    // The number of registered views and of constraints in the solver (for diagnostics and tests).
    size_t viewCount() const { return _views.size(); }
    size_t solverConstraintCount() const;

private:
    struct ViewVars {
        cassowary::Variable left, top, width, height;
        UIView* parent = nullptr;
        // The root's fixed frame, or the autoresizing-mask constraints.
        std::vector<cassowary::Constraint> own;
        std::vector<cassowary::Constraint> intrinsic;
        unsigned pending = 0;
        bool ownConflictReported = false;
    };
    enum class Rebuild : unsigned { None = 0, Own = 1, Intrinsic = 2 };

    void registerView(UIView* view);
    void addInstalledConstraints(UIView* view);
    void registerSubtree(UIView* view);
    void enforceSubtree(UIView* view);
    void unregisterSubtree(UIView* view);
    void markPending(UIView* view, Rebuild what);
    void applyPending();
    void rebuildOwn(UIView* view, ViewVars& vars);
    void rebuildIntrinsic(UIView* view, ViewVars& vars);
    std::optional<cassowary::Constraint> build(NSLayoutConstraint* constraint) const;
    void enforce(NSLayoutConstraint* constraint);
    void dropFromSolver(NSLayoutConstraint* constraint);
    void reportConflict(const std::string& what);

    cassowary::Solver _solver;
    UIView* _root;
    std::unordered_map<const UIView*, ViewVars> _views;
    std::unordered_map<const NSLayoutConstraint*, cassowary::Constraint> _enforced;
    std::vector<UIView*> _pending;
    bool _changed = true;
};

} // namespace uikit
