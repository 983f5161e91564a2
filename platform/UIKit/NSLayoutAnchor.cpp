/*
 * Turns one attribute of a weakly held view, with an optional second anchor, into an inactive
 * constraint by handing both sides to NSLayoutConstraint's factory, and describes the anchor for
 * logs.
 */
#include <UIKit/NSLayoutAnchor.h>

#include <cstdio>

OBJC_IMPLEMENT(NSLayoutAnchor)

NSLayoutAnchor* NSLayoutAnchor::initWithItem_attribute(UIView* item, NSLayoutAttribute attribute) {
    _item = item;
    _attribute = attribute;
    return this;
}

Ref<NSLayoutConstraint> NSLayoutAnchor::constraintTo(const NSLayoutAnchor* other,
                                                     NSLayoutRelation relation, CGFloat multiplier,
                                                     CGFloat constant) const {
    UIView* otherItem = other ? other->item() : nullptr;
    // An anchor whose view is gone gives nil here. Passing its nil item on would make the factory
    // drop the second side and return a relation to the constant alone.
    if (other && !otherItem) return nullptr;
    return NSLayoutConstraint::
        constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
            item(), _attribute, relation, otherItem,
            other ? other->attribute() : NSLayoutAttributeNotAnAttribute, multiplier, constant);
}

std::string NSLayoutAnchor::description() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<%s:%p \"%s:%p\">", className(), static_cast<const void*>(this),
                  item() ? item()->className() : "(nil)", static_cast<const void*>(item()));
    return buf;
}
