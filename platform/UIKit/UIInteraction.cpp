/*
 * Registers the two move notices under their selector names, so that they can be sent as messages.
 */
#include <UIKit/UIInteraction.h>

#include <UIKit/UIView.h>
#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(UIInteraction)

void UIInteraction::objcMethods(Class cls) {
    objc::addMethod<&UIInteraction::willMoveToView>(cls, "willMoveToView:");
    objc::addMethod<&UIInteraction::didMoveToView>(cls, "didMoveToView:");
}
