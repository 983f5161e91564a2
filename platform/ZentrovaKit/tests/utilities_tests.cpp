// ZVUtilities: one feedback per haptic: call, of the style asked for.
#include <UIKit/UIFeedbackGenerator.h>
#include <ZentrovaKit/ZVUtilities.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ZVUtilities, HapticPlaysTheStyleAskedForAndNothingForAnUnknownOne) {
    struct Row {
        int64_t style;
        const char* kind; // nullptr: nothing is played
        const char* name;
    } rows[] = {
        {0, "impact", "light"}, {1, "impact", "medium"}, {2, "impact", "heavy"},
        {3, "impact", "soft"},  {4, "impact", "rigid"},  {5, "selection", nullptr},
        {6, nullptr, nullptr},  {-1, nullptr, nullptr},  {1000, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        // The record is shared and grows with each played call, so it is emptied for every row;
        // otherwise the row for style 1 would find two records and fail the size check.
        UIFeedbackGenerator::clearRecordedFeedback();
        ZVUtilities::sharedInstance()->haptic(row.style);
        const std::vector<UIFeedbackRecord>& played = UIFeedbackGenerator::recordedFeedback();
        // An unknown style leaves the record empty, so the row ends here, before played[0] is
        // read.
        if (!row.kind) {
            EXPECT_TRUE(played.empty());
            continue;
        }
        // An assertion, not an expectation: it ends the test before an empty record is indexed.
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].kind, row.kind);
        // The selection row has no style name, so only its kind is compared.
        if (row.name) {
            ASSERT_TRUE(played[0].style);
            EXPECT_EQ(*played[0].style, row.name);
        }
    }
    // Each call plays once more: nothing is kept between calls.
    UIFeedbackGenerator::clearRecordedFeedback();
    ZVUtilities::sharedInstance()->haptic(0);
    ZVUtilities::sharedInstance()->haptic(0);
    EXPECT_EQ(UIFeedbackGenerator::recordedFeedback().size(), 2u);
}

} // namespace
