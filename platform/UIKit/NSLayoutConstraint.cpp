/*
 * Builds linear relations between view attributes and, when one is switched on or off, keeps its
 * own flags, the host view's strong list and the layout engine of the host's tree in step. The
 * factory only fills in fields; setActive() picks the host and does the installing. The setters
 * store a value and then go through changed(), which reaches an engine only while the constraint
 * is installed. Activating, deactivating or changing an installed constraint ends by asking its
 * host for layout.
 */
#include <UIKit/NSLayoutConstraint.h>

#include <Foundation/NSLog.h>
#include <UIKit/LayoutEngine.h>

#include <algorithm>
#include <cstdio>

OBJC_IMPLEMENT(NSLayoutConstraint)

namespace {

const char* attributeName(NSLayoutAttribute attribute) {
    switch (attribute) {
    case NSLayoutAttributeLeft:
        return "left";
    case NSLayoutAttributeRight:
        return "right";
    case NSLayoutAttributeTop:
        return "top";
    case NSLayoutAttributeBottom:
        return "bottom";
    case NSLayoutAttributeLeading:
        return "leading";
    case NSLayoutAttributeTrailing:
        return "trailing";
    case NSLayoutAttributeWidth:
        return "width";
    case NSLayoutAttributeHeight:
        return "height";
    case NSLayoutAttributeCenterX:
        return "centerX";
    case NSLayoutAttributeCenterY:
        return "centerY";
    case NSLayoutAttributeNotAnAttribute:
        break;
    }
    return "notAnAttribute";
}

std::string itemName(const UIView* view) {
    if (!view) return "(nil)";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s:%p", view->className(), static_cast<const void*>(view));
    return buf;
}

// The nearest view that is `a` or an ancestor of `a` and also `b` or an ancestor of `b`; `a`
// itself without `b`; nil when there is none.
UIView* commonAncestor(UIView* a, UIView* b) {
    if (!b) return a;
    // The walk goes up from `a`, so the first match is the nearest one: for two siblings under P,
    // `a` itself fails and P is returned.
    for (UIView* v = a; v; v = v->superview())
        if (b->isDescendantOfView(v)) return v;
    return nullptr;
}

} // namespace

Ref<NSLayoutConstraint>
NSLayoutConstraint::constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
    UIView* view1, NSLayoutAttribute attr1, NSLayoutRelation relation, UIView* view2,
    NSLayoutAttribute attr2, CGFloat multiplier, CGFloat constant) {
    if (!view1 || attr1 == NSLayoutAttributeNotAnAttribute) return nullptr;
    if (view2 && attr2 == NSLayoutAttributeNotAnAttribute) return nullptr;
    Ref<NSLayoutConstraint> c = NSLayoutConstraint::alloc()->init();
    c->_firstItem = view1;
    c->_firstAttribute = attr1;
    c->_relation = relation;
    c->_secondItem = view2;
    // A second attribute passed without a second view is discarded, so this field alone tells
    // whether the relation has two sides.
    c->_secondAttribute = view2 ? attr2 : NSLayoutAttributeNotAnAttribute;
    c->_multiplier = multiplier;
    c->_constant = constant;
    return c;
}

void NSLayoutConstraint::activateConstraints(
    const std::vector<Ref<NSLayoutConstraint>>& constraints) {
    // Null entries, which the factory can return, are skipped. Activation runs one by one in
    // order, and a constraint that fails to activate does not stop those after it.
    for (const Ref<NSLayoutConstraint>& c : constraints)
        if (c) c->setActive(true);
}

void NSLayoutConstraint::deactivateConstraints(
    const std::vector<Ref<NSLayoutConstraint>>& constraints) {
    for (const Ref<NSLayoutConstraint>& c : constraints)
        if (c) c->setActive(false);
}

void NSLayoutConstraint::setActive(bool active) {
    // Without this check a second activation would put a duplicate in the host's list.
    if (active == _active) return;
    // The installing view may hold the last reference.
    Ref<NSLayoutConstraint> protector(this);
    if (active) {
        UIView* first = _firstItem.get();
        UIView* second = _secondItem.get();
        UIView* host = first ? commonAncestor(first, second) : nullptr;
        // No state has changed yet, so a failed activation can be tried again once the views share
        // a tree.
        if (!host) {
            NSLog("Unable to activate constraint %@ because its items have no common ancestor",
                  description());
            return;
        }
        // The flags and the list entry must be in place before the engine is reached: one created
        // below reads the installed lists and would miss an unlisted constraint. The conflict
        // state is reset so each activation starts afresh.
        _active = true;
        _enforced = true;
        _reportedConflict = false;
        _installedOn = host;
        host->_constraints.push_back(protector);
        // A new engine takes in every installed constraint, this one included.
        if (uikit::LayoutEngine* engine = host->engineIfAny())
            engine->addConstraint(this);
        else
            host->engine();
        host->setNeedsLayout();
        return;
    }
    // Read before _installedOn is cleared, since it is the only record of which view's list to
    // clean. If that view is already gone, clearing the flags is all that remains to do.
    UIView* host = _installedOn.get();
    _active = false;
    _installedOn = nullptr;
    if (!host) return;
    if (uikit::LayoutEngine* engine = host->engineIfAny()) engine->removeConstraint(this);
    auto& list = host->_constraints;
    list.erase(std::remove(list.begin(), list.end(), protector), list.end());
    host->setNeedsLayout();
}

void NSLayoutConstraint::changed() {
    // An inactive constraint only needs its fields updated, because activation hands their current
    // values to the engine.
    if (!_active) return;
    UIView* host = _installedOn.get();
    if (!host) return;
    if (uikit::LayoutEngine* engine = host->engineIfAny()) engine->constraintChanged(this);
    host->setNeedsLayout();
}

void NSLayoutConstraint::setConstant(CGFloat constant) {
    if (constant == _constant) return;
    _constant = constant;
    changed();
}

void NSLayoutConstraint::setMultiplier(CGFloat multiplier) {
    if (multiplier == _multiplier) return;
    _multiplier = multiplier;
    changed();
}

void NSLayoutConstraint::setPriority(UILayoutPriority priority) {
    // Clamping comes before the comparison, so a request that lands on the current value does
    // nothing: at 1000, asking for 1500 becomes 1000 and returns without a layout pass.
    priority = std::clamp(priority, 1.0f, UILayoutPriorityRequired);
    if (priority == _priority) return;
    _priority = priority;
    changed();
}

std::string NSLayoutConstraint::description() const {
    const char* rel = _relation == NSLayoutRelationLessThanOrEqual      ? "<="
                      : _relation == NSLayoutRelationGreaterThanOrEqual ? ">="
                                                                        : "==";
    std::string s = "<NSLayoutConstraint:";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%p ", static_cast<const void*>(this));
    s += buf;
    if (_identifier) s += "'" + *_identifier + "' ";
    s += itemName(_firstItem.get()) + "." + attributeName(_firstAttribute) + " " + rel + " ";
    // Tests the attribute, not the weak item, so a two-sided relation whose second view is gone
    // still prints as such, with "(nil)" in its place.
    if (_secondAttribute != NSLayoutAttributeNotAnAttribute) {
        if (_multiplier != 1) {
            std::snprintf(buf, sizeof buf, "%g*", _multiplier);
            s += buf;
        }
        s += itemName(_secondItem.get()) + "." + attributeName(_secondAttribute);
        // The sign is printed apart from the magnitude: multiplier 2 and constant -8 give "2*",
        // the item and attribute, then " - 8". A multiplier of 1 and a constant of 0 are left out
        // here, while the one-sided form below prints its constant even when it is 0.
        if (_constant != 0) {
            std::snprintf(buf, sizeof buf, " %c %g", _constant < 0 ? '-' : '+',
                          _constant < 0 ? -_constant : _constant);
            s += buf;
        }
    } else {
        std::snprintf(buf, sizeof buf, "%g", _constant);
        s += buf;
    }
    if (_priority != UILayoutPriorityRequired) {
        std::snprintf(buf, sizeof buf, " @%g", static_cast<double>(_priority));
        s += buf;
    }
    s += _active ? "   (active)>" : "   (inactive)>";
    return s;
}
