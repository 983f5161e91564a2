// UINotificationFeedbackGenerator: the feedback of a task that succeeded, warned or failed; each
// one is recorded (see UIFeedbackGenerator.h). Main thread only.
#pragma once

#include <UIKit/UIFeedbackGenerator.h>

#include <cstdint>

enum UINotificationFeedbackType : int64_t {
    UINotificationFeedbackTypeSuccess = 0,
    UINotificationFeedbackTypeWarning = 1,
    UINotificationFeedbackTypeError = 2,
};

class UINotificationFeedbackGenerator : public UIFeedbackGenerator {
    OBJC_CLASS(UINotificationFeedbackGenerator, UIFeedbackGenerator)

    // A type outside the three is recorded as "error".
    void notificationOccurred(UINotificationFeedbackType type);
};
