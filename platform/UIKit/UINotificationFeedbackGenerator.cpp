/*
 * Maps a feedback type to a name and passes it to record as one "notification" entry; success and
 * warning are matched by value, and everything else falls through to "error".
 */
#include <UIKit/UINotificationFeedbackGenerator.h>

#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(UINotificationFeedbackGenerator)

void UINotificationFeedbackGenerator::objcMethods(Class cls) {
    objc::addMethod<&UINotificationFeedbackGenerator::notificationOccurred>(
        cls, "notificationOccurred:");
}

void UINotificationFeedbackGenerator::notificationOccurred(UINotificationFeedbackType type) {
    const char* name = type == UINotificationFeedbackTypeSuccess   ? "success"
                       : type == UINotificationFeedbackTypeWarning ? "warning"
                                                                   : "error";
    record("notification", name, 1);
}
