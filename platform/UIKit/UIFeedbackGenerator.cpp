/*
 * Keeps one process-wide list of feedback: record() appends to it, and the two public functions
 * read and empty that same list.
 */
#include <UIKit/UIFeedbackGenerator.h>

#include <QuartzCore/CAMediaTiming.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT(UIFeedbackGenerator)

namespace {
std::vector<UIFeedbackRecord>& feedbackLog() {
    // Allocated once and not deleted, so the list stays usable while static destructors run.
    static auto* const log = new std::vector<UIFeedbackRecord>;
    return *log;
}
} // namespace

const std::vector<UIFeedbackRecord>& UIFeedbackGenerator::recordedFeedback() {
    return feedbackLog();
}

void UIFeedbackGenerator::clearRecordedFeedback() {
    feedbackLog().clear();
}

void UIFeedbackGenerator::record(std::string kind, std::optional<std::string> style,
                                 double intensity) {
    // NaN is tested first because std::clamp would not bring it into range; 1.7 becomes 1 and -0.2
    // becomes 0.
    const double clamped = std::isnan(intensity) ? 0 : std::clamp(intensity, 0.0, 1.0);
    feedbackLog().push_back({std::move(kind), std::move(style), clamped, CACurrentMediaTime()});
}
