/*
 * Hands each selection change to the base class's record, and registers the method so it can be
 * sent as a message.
 */
#include <UIKit/UISelectionFeedbackGenerator.h>

#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(UISelectionFeedbackGenerator)

void UISelectionFeedbackGenerator::objcMethods(Class cls) {
    objc::addMethod<&UISelectionFeedbackGenerator::selectionChanged>(cls, "selectionChanged");
}

void UISelectionFeedbackGenerator::selectionChanged() {
    record("selection", std::nullopt, 1);
}
