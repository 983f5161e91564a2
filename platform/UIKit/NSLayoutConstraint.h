// NSLayoutConstraint: one linear relation between two layout attributes of views,
//     firstItem.firstAttribute  <relation>  multiplier * secondItem.secondAttribute + constant
// (without a second item: firstItem.firstAttribute <relation> constant), held at a priority.
//
// A new constraint is inactive. Activating it installs it on the nearest common ancestor of its
// items (which holds it strongly) and adds it to that tree's Auto Layout engine; items are weak.
// Items with no common ancestor cannot be related: activation logs that and leaves the constraint
// inactive. A required constraint that conflicts with the required constraints already enforced
// is logged once ("Unable to simultaneously satisfy constraints") and not enforced while it stays
// active; it never stops the process. Changing the constant, the priority or the multiplier of an
// active constraint re-solves incrementally at the next layout pass. Leading is left and trailing
// is right (left-to-right layout only). Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <UIKit/UIView.h>
#include <objc/NSObject.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <optional>
#include <string>
#include <vector>

enum NSLayoutAttribute : int64_t {
    NSLayoutAttributeNotAnAttribute = 0,
    NSLayoutAttributeLeft = 1,
    NSLayoutAttributeRight = 2,
    NSLayoutAttributeTop = 3,
    NSLayoutAttributeBottom = 4,
    NSLayoutAttributeLeading = 5,
    NSLayoutAttributeTrailing = 6,
    NSLayoutAttributeWidth = 7,
    NSLayoutAttributeHeight = 8,
    NSLayoutAttributeCenterX = 9,
    NSLayoutAttributeCenterY = 10,
};

enum NSLayoutRelation : int64_t {
    NSLayoutRelationLessThanOrEqual = -1,
    NSLayoutRelationEqual = 0,
    NSLayoutRelationGreaterThanOrEqual = 1,
};

class NSLayoutConstraint : public NSObject {
    OBJC_CLASS(NSLayoutConstraint, NSObject)

    // Inactive, at the required priority. nil when view1 is nil or an attribute is missing
    // (firstAttribute NotAnAttribute, or a second item without a second attribute).
    static Ref<NSLayoutConstraint>
    constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
        UIView* view1, NSLayoutAttribute attr1, NSLayoutRelation relation, UIView* view2,
        NSLayoutAttribute attr2, CGFloat multiplier, CGFloat constant);

    static void activateConstraints(const std::vector<Ref<NSLayoutConstraint>>& constraints);
    static void deactivateConstraints(const std::vector<Ref<NSLayoutConstraint>>& constraints);

    UIView* firstItem() const { return _firstItem.get(); }
    UIView* secondItem() const { return _secondItem.get(); }
    NSLayoutAttribute firstAttribute() const { return _firstAttribute; }
    NSLayoutAttribute secondAttribute() const { return _secondAttribute; }
    NSLayoutRelation relation() const { return _relation; }
    CGFloat multiplier() const { return _multiplier; }
    void setMultiplier(CGFloat multiplier);
    CGFloat constant() const { return _constant; }
    void setConstant(CGFloat constant);
    // Clamped to [1, 1000].
    UILayoutPriority priority() const { return _priority; }
    void setPriority(UILayoutPriority priority);

    bool active() const { return _active; }
    bool isActive() const { return _active; }
    void setActive(bool active);

    // A name for logs.
    const std::optional<std::string>& identifier() const { return _identifier; }
    void setIdentifier(std::optional<std::string> identifier) {
        _identifier = std::move(identifier);
    }

    // The view it is installed on while active, else nil.
    UIView* installedView() const { return _installedOn.get(); }
    // False while active but not enforced: a required constraint that conflicted when it was
    // added to the engine.
    bool isEnforced() const { return _active && _enforced; }

    // "<NSLayoutConstraint:0x... UIView:0x....width == 100   (active)>", as the device prints it.
    std::string description() const override;

private:
    friend class uikit::LayoutEngine;
    friend class UIView;
    void changed();

    Weak<UIView> _firstItem;
    Weak<UIView> _secondItem;
    NSLayoutAttribute _firstAttribute = NSLayoutAttributeNotAnAttribute;
    NSLayoutAttribute _secondAttribute = NSLayoutAttributeNotAnAttribute;
    NSLayoutRelation _relation = NSLayoutRelationEqual;
    CGFloat _multiplier = 1;
    CGFloat _constant = 0;
    UILayoutPriority _priority = UILayoutPriorityRequired;
    bool _active = false;
    bool _enforced = true;
    bool _reportedConflict = false;
    Weak<UIView> _installedOn;
    std::optional<std::string> _identifier;
};
