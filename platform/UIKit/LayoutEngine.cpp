/*
 * Turns views' frames, intrinsic sizes and layout constraints into linear constraints for a
 * Cassowary solver, and reads solved frames back. Adding a subtree gives each view its variables
 * and marks it pending, then enforces the constraints the views hold. Later changes to geometry or
 * intrinsic size just mark the view; its solver constraints are rebuilt before the next constraint
 * is added or in update(). Solved values move in update(), so it has to run after a change and
 * before solvedFrame.
 */
#include <UIKit/LayoutEngine.h>

#include <Foundation/NSLog.h>
#include <UIKit/AutoresizingRule.h>
#include <UIKit/NSLayoutConstraint.h>
#include <UIKit/UIView.h>

#include <cstdio>

namespace uikit {

namespace {

using cassowary::Expression;
using cassowary::Relation;
using cassowary::Result;
using cassowary::Strength;

Strength strengthFor(UILayoutPriority priority) {
    return Strength::fromLayoutPriority(static_cast<double>(priority));
}

// Names a view's mask in conflict logs: near margin, length, far margin for each axis, with & for
// flexible and - for fixed. A view with only its width flexible reads h=-&- v=---. Text beyond the
// buffer is cut off.
std::string maskDescription(const UIView* view) {
    const UIViewAutoresizing m = view->autoresizingMask();
    char buf[160];
    std::snprintf(buf, sizeof buf, "<NSAutoresizingMaskLayoutConstraint h=%c%c%c v=%c%c%c %s:%p>",
                  (m & UIViewAutoresizingFlexibleLeftMargin) ? '&' : '-',
                  (m & UIViewAutoresizingFlexibleWidth) ? '&' : '-',
                  (m & UIViewAutoresizingFlexibleRightMargin) ? '&' : '-',
                  (m & UIViewAutoresizingFlexibleTopMargin) ? '&' : '-',
                  (m & UIViewAutoresizingFlexibleHeight) ? '&' : '-',
                  (m & UIViewAutoresizingFlexibleBottomMargin) ? '&' : '-', view->className(),
                  static_cast<const void*>(view));
    return buf;
}

// The view's frame as Auto Layout sees it: untransformed, in the superview's bounds space.
CGRect layoutFrame(const UIView* view) {
    // Bounds size and centre do not change with the view's transform, whereas its frame does. A
    // centre of (50, 20) with size 40 x 10 gives the origin (30, 15).
    const CGRect b = view->bounds();
    const CGPoint c = view->center();
    return {{c.x - b.size.width / 2, c.y - b.size.height / 2}, b.size};
}

} // namespace

LayoutEngine::LayoutEngine(UIView* root) : _root(root) {
    // The whole subtree is registered before any constraint is enforced, because build() refuses a
    // constraint whose items have no variables yet, and siblings may refer to each other.
    registerSubtree(root);
    enforceSubtree(root);
}

LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::addSubtree(UIView* view) {
    registerSubtree(view);
    enforceSubtree(view);
}

void LayoutEngine::registerSubtree(UIView* view) {
    ViewVars& vars = _views[view];
    // The root gets no parent even when it has a superview: its position is pinned in rebuildOwn,
    // and solvedFrame has no frame to give for it.
    vars.parent = view == _root ? nullptr : view->superview();
    markPending(view, Rebuild::Own);
    markPending(view, Rebuild::Intrinsic);
    for (const Ref<UIView>& sub : view->subviews())
        registerSubtree(sub);
    // Guides get variables just as views do, so constraints can name them.
    for (UIView* guide : view->layoutGuides())
        registerSubtree(guide);
}

void LayoutEngine::enforceSubtree(UIView* view) {
    addInstalledConstraints(view);
    for (const Ref<UIView>& sub : view->subviews())
        enforceSubtree(sub);
    for (UIView* guide : view->layoutGuides())
        enforceSubtree(guide);
}

void LayoutEngine::addInstalledConstraints(UIView* view) {
    // Copied: enforcing logs, and a log must not see the list change under it.
    const std::vector<Ref<NSLayoutConstraint>> installed = view->constraints();
    for (const Ref<NSLayoutConstraint>& c : installed)
        addConstraint(c);
}

void LayoutEngine::removeSubtree(UIView* view) {
    unregisterSubtree(view);
    _changed = true;
}

void LayoutEngine::unregisterSubtree(UIView* view) {
    // Walks the view's current children, guides and constraints, so it must run while they are
    // still attached.
    for (const Ref<UIView>& sub : view->subviews())
        unregisterSubtree(sub);
    for (UIView* guide : view->layoutGuides())
        unregisterSubtree(guide);
    for (const Ref<NSLayoutConstraint>& c : view->constraints())
        dropFromSolver(c);
    auto it = _views.find(view);
    if (it == _views.end()) return;
    for (const cassowary::Constraint& c : it->second.own)
        _solver.removeConstraint(c);
    for (const cassowary::Constraint& c : it->second.intrinsic)
        _solver.removeConstraint(c);
    // The pending list may still hold this pointer; applyPending looks it up in the map before
    // using it, and so skips it.
    _views.erase(it);
}

void LayoutEngine::addConstraint(NSLayoutConstraint* constraint) {
    // Pending views' own constraints go in first, so that of two conflicting constraints the one
    // activated later is the one left out.
    applyPending();
    enforce(constraint);
}

void LayoutEngine::removeConstraint(NSLayoutConstraint* constraint) {
    dropFromSolver(constraint);
}

void LayoutEngine::constraintChanged(NSLayoutConstraint* constraint) {
    // Dropped before addConstraint applies the pending rebuilds, so the outdated form cannot
    // conflict with them. Adding it again also makes it the latest, and so the one left out in a
    // conflict.
    dropFromSolver(constraint);
    addConstraint(constraint);
}

// Does nothing for a constraint the solver does not hold, such as one refused earlier, so callers
// need not check first.
void LayoutEngine::dropFromSolver(NSLayoutConstraint* constraint) {
    auto it = _enforced.find(constraint);
    if (it == _enforced.end()) return;
    _solver.removeConstraint(it->second);
    _enforced.erase(it);
    _changed = true;
}

void LayoutEngine::enforce(NSLayoutConstraint* constraint) {
    // Makes enforcing repeatable: the solver never holds two forms of one layout constraint.
    dropFromSolver(constraint);
    const std::optional<cassowary::Constraint> built = build(constraint);
    // An item outside the engine or an unusable attribute is not a conflict, so nothing is logged.
    // The constraint stays out until it is enforced again.
    if (!built) {
        constraint->_enforced = false;
        return;
    }
    const Result result = _solver.addConstraint(*built);
    if (result == Result::Ok) {
        // The built form is kept because dropFromSolver has to hand it back to the solver, and the
        // layout constraint's own values may have changed by then.
        _enforced.emplace(constraint, *built);
        constraint->_enforced = true;
        _changed = true;
        return;
    }
    constraint->_enforced = false;
    // The flag limits the log to one message per constraint, even if later changes make it
    // conflict again.
    if (result == Result::UnsatisfiableConstraint && !constraint->_reportedConflict) {
        constraint->_reportedConflict = true;
        reportConflict(constraint->description());
    }
}

void LayoutEngine::reportConflict(const std::string& what) {
    NSLog("Unable to simultaneously satisfy constraints. Will attempt to recover by breaking "
          "constraint %@",
          what);
}

// Moves everything to one side: width = 0.5 * other.width + 10 becomes width - (10 + 0.5 *
// other.width) == 0. Gives nullopt when a needed item or attribute has no expression.
std::optional<cassowary::Constraint> LayoutEngine::build(NSLayoutConstraint* constraint) const {
    auto term = [this](const UIView* view,
                       NSLayoutAttribute attribute) -> std::optional<Expression> {
        auto it = _views.find(view);
        if (!view || it == _views.end()) return std::nullopt;
        const ViewVars& v = it->second;
        switch (attribute) {
        case NSLayoutAttributeLeft:
        // Leading and trailing are taken as left and right, whatever the text direction.
        case NSLayoutAttributeLeading:
            return Expression(v.left);
        case NSLayoutAttributeRight:
        case NSLayoutAttributeTrailing:
            // Left, top, width and height are the only variables; the other attributes are sums of
            // them. Left 20 and width 100 give right 120 and centre x 70.
            return v.left + v.width;
        case NSLayoutAttributeTop:
            return Expression(v.top);
        case NSLayoutAttributeBottom:
            return v.top + v.height;
        case NSLayoutAttributeWidth:
            return Expression(v.width);
        case NSLayoutAttributeHeight:
            return Expression(v.height);
        case NSLayoutAttributeCenterX:
            return v.left + 0.5 * v.width;
        case NSLayoutAttributeCenterY:
            return v.top + 0.5 * v.height;
        case NSLayoutAttributeNotAnAttribute:
            break;
        }
        return std::nullopt;
    };

    const std::optional<Expression> first =
        term(constraint->firstItem(), constraint->firstAttribute());
    if (!first) return std::nullopt;
    Expression rhs(constraint->constant());
    // Without a second attribute the right side is the constant alone, as in width = 50, and the
    // multiplier plays no part.
    if (constraint->secondAttribute() != NSLayoutAttributeNotAnAttribute) {
        const std::optional<Expression> second =
            term(constraint->secondItem(), constraint->secondAttribute());
        if (!second) return std::nullopt;
        rhs += *second * constraint->multiplier();
    }
    const Relation relation =
        constraint->relation() == NSLayoutRelationLessThanOrEqual      ? Relation::LessOrEqual
        : constraint->relation() == NSLayoutRelationGreaterThanOrEqual ? Relation::GreaterOrEqual
                                                                       : Relation::Equal;
    return cassowary::Constraint(*first - rhs, relation, strengthFor(constraint->priority()));
}

void LayoutEngine::geometryChanged(UIView* view) {
    markPending(view, Rebuild::Own);
}

void LayoutEngine::intrinsicChanged(UIView* view) {
    markPending(view, Rebuild::Intrinsic);
}

void LayoutEngine::markPending(UIView* view, Rebuild what) {
    auto it = _views.find(view);
    if (it == _views.end()) return;
    // Zero bits mean the view is not waiting in the list, so a view marked for both rebuilds is
    // queued once.
    if (it->second.pending == 0) _pending.push_back(view);
    it->second.pending |= static_cast<unsigned>(what);
}

void LayoutEngine::applyPending() {
    // Parents were registered before their children, so their rebuilds come first too.
    for (size_t i = 0; i < _pending.size(); ++i) {
        // Indexed, with the size read on each turn, because a rebuild calls into views and a mark
        // made there may lengthen the list.
        UIView* view = _pending[i];
        auto it = _views.find(view);
        if (it == _views.end() || it->second.pending == 0) continue;
        const unsigned what = it->second.pending;
        // Cleared before rebuilding, so a mark made during the rebuild queues the view again and
        // is not lost.
        it->second.pending = 0;
        if (what & static_cast<unsigned>(Rebuild::Own)) rebuildOwn(view, it->second);
        if (what & static_cast<unsigned>(Rebuild::Intrinsic)) rebuildIntrinsic(view, it->second);
    }
    _pending.clear();
}

void LayoutEngine::rebuildOwn(UIView* view, ViewVars& vars) {
    // The old constraints go first; otherwise they would conflict with the new values for the same
    // variables.
    for (const cassowary::Constraint& c : vars.own)
        _solver.removeConstraint(c);
    vars.own.clear();
    _changed = true;

    // Stays empty for a view that does not translate its mask: its frame is left to installed
    // constraints and its intrinsic size.
    std::vector<cassowary::Constraint> wanted;
    // Pinning the root at (0, 0) with its bounds size makes every other view's left and top
    // relative to the root.
    if (view == _root) {
        const CGSize size = view->bounds().size;
        wanted = {Expression(vars.left) == 0.0, Expression(vars.top) == 0.0,
                  Expression(vars.width) == size.width, Expression(vars.height) == size.height};
    } else if (view->translatesAutoresizingMaskIntoConstraints()) {
        auto parent = _views.find(vars.parent);
        if (parent == _views.end()) return;
        const ViewVars& p = parent->second;
        const CGRect f = layoutFrame(view);
        // The parent's size now is the reference for the rule: while the solved size equals it,
        // the share terms vanish and the view keeps its frame. For x = 10 and width 280 in a
        // parent 300 wide, with only the width flexible, lengthShare is 1, so a parent solved at
        // 320 gives width 300.
        const CGSize S0 = vars.parent->bounds().size;
        const UIViewAutoresizing m = view->autoresizingMask();
        const AutoresizingRule h = AutoresizingRule::make(
            f.origin.x, f.size.width, S0.width, m & UIViewAutoresizingFlexibleLeftMargin,
            m & UIViewAutoresizingFlexibleWidth, m & UIViewAutoresizingFlexibleRightMargin);
        const AutoresizingRule v = AutoresizingRule::make(
            f.origin.y, f.size.height, S0.height, m & UIViewAutoresizingFlexibleTopMargin,
            m & UIViewAutoresizingFlexibleHeight, m & UIViewAutoresizingFlexibleBottomMargin);
        // left = parent.left + x + share * (parent.width - S0), and so on for each variable.
        wanted = {
            vars.left == p.left + f.origin.x + h.positionShare * (p.width - S0.width),
            vars.width == f.size.width + h.lengthShare * (p.width - S0.width),
            vars.top == p.top + f.origin.y + v.positionShare * (p.height - S0.height),
            vars.height == f.size.height + v.lengthShare * (p.height - S0.height),
        };
    }
    for (const cassowary::Constraint& c : wanted) {
        // Accepted constraints alone are kept, so later removals match what the solver holds. A
        // refused one does not stop the rest, and the view is logged once at most.
        if (_solver.addConstraint(c) == Result::Ok) {
            vars.own.push_back(c);
        } else if (!vars.ownConflictReported) {
            vars.ownConflictReported = true;
            reportConflict(maskDescription(view));
        }
    }
}

void LayoutEngine::rebuildIntrinsic(UIView* view, ViewVars& vars) {
    for (const cassowary::Constraint& c : vars.intrinsic)
        _solver.removeConstraint(c);
    vars.intrinsic.clear();
    _changed = true;
    // These views get their size from rebuildOwn. The check comes after the removal, so a view
    // that has switched to translating its mask loses its old intrinsic constraints.
    if (view == _root || view->translatesAutoresizingMaskIntoConstraints()) return;

    const CGSize size = view->intrinsicContentSize();
    const struct {
        CGFloat length;
        const cassowary::Variable& variable;
        UILayoutConstraintAxis axis;
    } axes[] = {{size.width, vars.width, UILayoutConstraintAxisHorizontal},
                {size.height, vars.height, UILayoutConstraintAxisVertical}};
    for (const auto& a : axes) {
        // A negative length means no intrinsic size on this axis, as UIViewNoIntrinsicMetric is
        // -1. Zero is a real size and is constrained.
        if (a.length < 0) continue;
        // Two one-sided limits let growing and shrinking have different strengths. For a length of
        // 80 with hugging 250 and compression resistance 750, stretching to 100 breaks just the
        // weaker limit, while squeezing to 60 has to overcome the stronger one.
        const cassowary::Constraint hug(Expression(a.variable) - a.length, Relation::LessOrEqual,
                                        strengthFor(view->contentHuggingPriorityForAxis(a.axis)));
        const cassowary::Constraint resist(
            Expression(a.variable) - a.length, Relation::GreaterOrEqual,
            strengthFor(view->contentCompressionResistancePriorityForAxis(a.axis)));
        for (const cassowary::Constraint& c : {hug, resist}) {
            if (_solver.addConstraint(c) == Result::Ok) vars.intrinsic.push_back(c);
        }
    }
}

bool LayoutEngine::update() {
    // Must come before the check, since a rebuild is what sets _changed for a view that was merely
    // marked. False tells the caller that the solved values are as they were.
    applyPending();
    if (!_changed) return false;
    _changed = false;
    _solver.updateVariables();
    return true;
}

// Gives nullopt for the root, for unregistered views and when the parent is no longer registered.
// Values are those of the last update().
std::optional<CGRect> LayoutEngine::solvedFrame(const UIView* view) const {
    auto it = _views.find(view);
    if (it == _views.end() || !it->second.parent) return std::nullopt;
    auto parent = _views.find(it->second.parent);
    if (parent == _views.end()) return std::nullopt;
    const ViewVars& v = it->second;
    const ViewVars& p = parent->second;
    // Solved positions are relative to the root, so the parent's are subtracted: left 120 in a
    // parent at 100 gives x = 20.
    return CGRect{{v.left.value() - p.left.value(), v.top.value() - p.top.value()},
                  {v.width.value(), v.height.value()}};
}

size_t LayoutEngine::solverConstraintCount() const {
    // Refused constraints are in none of these lists, so the sum covers what the solver accepted.
    size_t n = _enforced.size();
    for (const auto& [view, vars] : _views)
        n += vars.own.size() + vars.intrinsic.size();
    return n;
}

} // namespace uikit
