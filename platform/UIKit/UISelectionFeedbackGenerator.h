// UISelectionFeedbackGenerator: the light tick of a selection changing; each one is recorded
// (see UIFeedbackGenerator.h). Main thread only.
#pragma once

#include <UIKit/UIFeedbackGenerator.h>

class UISelectionFeedbackGenerator : public UIFeedbackGenerator {
    OBJC_CLASS(UISelectionFeedbackGenerator, UIFeedbackGenerator)

    void selectionChanged();
};
