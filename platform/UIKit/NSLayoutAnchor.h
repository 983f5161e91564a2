// NSLayoutAnchor: one layout attribute of one view, the factory of constraints between
// attributes of the same kind. The typed subclasses (NSLayoutXAxisAnchor, NSLayoutYAxisAnchor,
// NSLayoutDimension) only accept anchors of their own kind, so a horizontal edge can never be
// tied to a vertical one.
//
// A view owns its anchors; an anchor holds its view weakly. Constraints come back inactive, at
// the required priority. Main thread only.
#pragma once

#include <UIKit/NSLayoutConstraint.h>
#include <objc/NSObject.h>
#include <objc/Weak.h>

class NSLayoutAnchor : public NSObject {
    OBJC_CLASS(NSLayoutAnchor, NSObject)

    UIView* item() const { return _item.get(); }
    NSLayoutAttribute attribute() const { return _attribute; }

    // Used by UIView to make its anchors.
    NSLayoutAnchor* initWithItem_attribute(UIView* item, NSLayoutAttribute attribute);

    std::string description() const override;

protected:
    // this <relation> multiplier * other + constant; other may be nil (then: this <relation>
    // constant).
    Ref<NSLayoutConstraint> constraintTo(const NSLayoutAnchor* other, NSLayoutRelation relation,
                                         CGFloat multiplier, CGFloat constant) const;

private:
    Weak<UIView> _item;
    NSLayoutAttribute _attribute = NSLayoutAttributeNotAnAttribute;
};
