// UIImpactFeedbackGenerator: a tap felt as a physical impact of one of five styles. Each impact
// is recorded (see UIFeedbackGenerator.h). Main thread only.
#pragma once

#include <UIKit/UIFeedbackGenerator.h>

#include <cstdint>

enum UIImpactFeedbackStyle : int64_t {
    UIImpactFeedbackStyleLight = 0,
    UIImpactFeedbackStyleMedium = 1,
    UIImpactFeedbackStyleHeavy = 2,
    UIImpactFeedbackStyleSoft = 3,
    UIImpactFeedbackStyleRigid = 4,
};

class UIImpactFeedbackGenerator : public UIFeedbackGenerator {
    OBJC_CLASS_WITH_INIT(UIImpactFeedbackGenerator, UIFeedbackGenerator)

    // Registered as "initWithStyle:". A style outside the five counts as medium.
    UIImpactFeedbackGenerator* initWithStyle(UIImpactFeedbackStyle style);
    // Medium.
    UIImpactFeedbackGenerator* init();

    UIImpactFeedbackStyle style() const { return _style; }
    // Intensity 1.
    void impactOccurred();
    // Intensity clamped to [0, 1].
    void impactOccurredWithIntensity(double intensity);

    // "light", "medium", "heavy", "soft", "rigid".
    static const char* nameOfStyle(UIImpactFeedbackStyle style);

private:
    UIImpactFeedbackStyle _style = UIImpactFeedbackStyleMedium;
};
