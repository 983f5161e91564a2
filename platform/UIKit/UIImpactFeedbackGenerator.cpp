/*
 * Turns an impact into a record of its style name and intensity. Both initialisers end in
 * initWithStyle, which settles the style, and both impact methods end in
 * impactOccurredWithIntensity, which does the recording.
 */
#include <UIKit/UIImpactFeedbackGenerator.h>

#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(UIImpactFeedbackGenerator)

void UIImpactFeedbackGenerator::objcMethods(Class cls) {
    objc::addMethod<&UIImpactFeedbackGenerator::initWithStyle>(cls, "initWithStyle:");
    objc::addMethod<&UIImpactFeedbackGenerator::impactOccurred>(cls, "impactOccurred");
    objc::addMethod<&UIImpactFeedbackGenerator::impactOccurredWithIntensity>(
        cls, "impactOccurredWithIntensity:");
}

UIImpactFeedbackGenerator* UIImpactFeedbackGenerator::initWithStyle(UIImpactFeedbackStyle style) {
    // The range test works because the styles are numbered without gaps from Light (0) to Rigid
    // (4). A value such as 7 or -1 becomes medium.
    _style = style >= UIImpactFeedbackStyleLight && style <= UIImpactFeedbackStyleRigid
                 ? style
                 : UIImpactFeedbackStyleMedium;
    return this;
}

UIImpactFeedbackGenerator* UIImpactFeedbackGenerator::init() {
    return initWithStyle(UIImpactFeedbackStyleMedium);
}

void UIImpactFeedbackGenerator::impactOccurred() {
    impactOccurredWithIntensity(1);
}

void UIImpactFeedbackGenerator::impactOccurredWithIntensity(double intensity) {
    record("impact", nameOfStyle(_style), intensity);
}

const char* UIImpactFeedbackGenerator::nameOfStyle(UIImpactFeedbackStyle style) {
    switch (style) {
    case UIImpactFeedbackStyleLight:
        return "light";
    case UIImpactFeedbackStyleHeavy:
        return "heavy";
    case UIImpactFeedbackStyleSoft:
        return "soft";
    case UIImpactFeedbackStyleRigid:
        return "rigid";
    // Covers medium itself and values outside the enum, since this static method can be called
    // with a style that initWithStyle never checked.
    default:
        return "medium";
    }
}
