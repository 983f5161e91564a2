// UIFeedbackGenerator: the base of the haptic feedback generators.
//
// The device cannot vibrate here, so each feedback is recorded instead, in the order it was
// given, with its kind ("impact", "selection", "notification"), style (impact: "light",
// "medium", "heavy", "soft", "rigid"; notification: "success", "warning", "error"; none for
// selection), intensity in [0, 1] and the clock's time (CACurrentMediaTime). The record lasts as
// long as the process: the host reports it on its control channel. Main thread only.
#pragma once

#include <objc/NSObject.h>

#include <optional>
#include <string>
#include <vector>

struct UIFeedbackRecord {
    std::string kind;
    std::optional<std::string> style;
    double intensity = 1;
    double time = 0;
};

class UIFeedbackGenerator : public NSObject {
    OBJC_CLASS(UIFeedbackGenerator, NSObject)

    // Readies the (absent) engine; records nothing.
    void prepare() {}

    // Every feedback given in this process, oldest first.
    static const std::vector<UIFeedbackRecord>& recordedFeedback();
    // Forgets them (for tests that share a process).
    static void clearRecordedFeedback();

protected:
    static void record(std::string kind, std::optional<std::string> style, double intensity);
};
