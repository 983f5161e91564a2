// The tutorial: pages in order, Continue then Done, swipes, and a long paragraph shown whole.
#include "screen_fixtures.h"

#include <HostKit/HostRunLoop.h>
#include <HostKit/SwipeGesture.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIImageView.h>
#include <ZentrovaKit/ZVTutorialViewController.h>

#include <gtest/gtest.h>

namespace {

using namespace zvtest;

// The process on the manual clock for one test.
struct ManualClock {
    // Tied to scope, so the real clock comes back even when a failed ASSERT leaves the test early
    // and later tests do not run on a stopped clock.
    ManualClock() { CAMediaTimeSetManual(true); }
    ~ManualClock() { CAMediaTimeSetManual(false); }
};

Ref<ZVTutorialViewController> sampleTutorial(std::vector<Ref<ZVTutorialData>> pages) {
    return ZVTutorialViewController::alloc()->initWithTweakName_subtitle_tutorialArray(
        "Sample", "A walk through tutorial how to use Sample", std::move(pages));
}

// Makes new page objects at each call, so tests share no page state.
std::vector<Ref<ZVTutorialData>> twoPages() {
    return {ZVTutorialData::alloc()->initWithDescription_icon(kShortPage, "timer"),
            ZVTutorialData::alloc()->initWithDescription_icon(kLongPage, "1.square.fill")};
}

TEST(ZVTutorialViewController, ShowsThePagesInOrderAndContinuesToDone) {
    Ref<ZVTutorialViewController> tutorial = sampleTutorial(twoPages());
    Ref<UIWindow> window = showInWindow(tutorial.get());
    EXPECT_EQ(*tutorial->titleLabel()->text(), "Sample");
    EXPECT_EQ(*tutorial->subtitleLabel()->text(), "A walk through tutorial how to use Sample");
    // Stops the test here if the count is wrong, since the loop below asks for both pages by
    // index.
    ASSERT_EQ(tutorial->tutorialArray().size(), 2u);
    for (int64_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        UILabel* text = tutorial->descriptionLabelOfPage(i);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text->text(), i == 0 ? kShortPage : kLongPage);
        // The symbol sits above the text on the same page.
        auto* symbol = dynamic_cast<UIImageView*>(text->superview()->subviews()[0].get());
        ASSERT_TRUE(symbol && symbol->image());
        // y grows downwards, so the symbol's bottom edge must have a smaller y than the text's
        // top. The symbol has to be the page's first subview for the lookup above to find it.
        EXPECT_LT(CGRectGetMaxY(symbol->frame()), text->frame().origin.y);
        // Page i starts i window widths in: for a window 390 wide, at 0 and at 390. Paging by
        // whole widths relies on this.
        EXPECT_EQ(text->superview()->frame().origin.x, double(i) * window->bounds().size.width)
            << "pages lie side by side";
    }
    EXPECT_EQ(tutorial->currentPage(), 0);
    EXPECT_TRUE(findLabel(window.get(), "Continue"));

    // The button moves on; on the last page it reads Done.
    tapCentre(window.get(), tutorial->continueButton());
    window->layoutIfNeeded();
    EXPECT_EQ(tutorial->currentPage(), 1);
    // No time has been advanced since the tap, so the offset must already hold its final value,
    // one page width.
    EXPECT_EQ(tutorial->pagesView()->contentOffset().x, window->bounds().size.width);
    EXPECT_TRUE(findLabel(window.get(), "Done"));
    EXPECT_FALSE(findLabel(window.get(), "Continue"));
}

TEST(ZVTutorialViewController, ASwipeMovesBetweenPagesAndTheButtonFollows) {
    Ref<ZVTutorialViewController> tutorial = sampleTutorial(twoPages());
    Ref<UIWindow> window = showInWindow(tutorial.get());
    HostRunLoop loop(window.get());
    // Swipe points are given in window coordinates, so the pages' area is converted first. The
    // height stays right for the second swipe too, because the pages move only sideways.
    const CGRect pages =
        tutorial->pagesView()->convertRect_toView(tutorial->pagesView()->bounds(), window.get());
    const double y = CGRectGetMidY(pages);
    // A finger moving 240 points to the left in 0.3 seconds brings in the next page; the reverse
    // path below brings back the first.
    SwipeGesture::perform(loop, window.get(), {300, y}, {60, y}, 0.3);
    EXPECT_EQ(tutorial->currentPage(), 1);
    // Checks the title the controller reports and then the label in the tree, so a state that
    // changes without reaching the screen is caught.
    EXPECT_EQ(tutorial->buttonTitle(), "Done");
    EXPECT_TRUE(findLabel(window.get(), "Done"));
    SwipeGesture::perform(loop, window.get(), {60, y}, {300, y}, 0.3);
    EXPECT_EQ(tutorial->currentPage(), 0);
    EXPECT_TRUE(findLabel(window.get(), "Continue"));
}

// The pane's second page is a long paragraph with typographic apostrophes: every word of it is
// on screen, inside its page, none cut off.
TEST(ZVTutorialViewController, TheLongParagraphIsShownWhole) {
    Ref<ZVTutorialViewController> tutorial = sampleTutorial(twoPages());
    Ref<UIWindow> window = showInWindow(tutorial.get());
    UILabel* text = tutorial->descriptionLabelOfPage(1);
    ASSERT_TRUE(text);
    const std::vector<std::string> lines = text->visibleLines();
    // Makes sure the paragraph really wraps; on a line or two the checks below would prove little.
    ASSERT_GT(lines.size(), 5u);
    std::string joined;
    for (const std::string& line : lines) {
        // The small slack only absorbs floating-point error. A line wider than the label would be
        // cut at its side.
        EXPECT_LE(text->font()->sizeOfString(line).width, text->bounds().size.width + 1e-6) << line;
        // Wrapping drops the space at each break, so one is put back between lines. If the result
        // equals the whole text, no word was lost, repeated or shortened.
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, kLongPage);
    EXPECT_NE(joined.find("There\u2019s"), std::string::npos);
    // Room for every line: 8 lines of 20 points need 160, and the half point of slack lets 159.5
    // pass for rounding.
    EXPECT_GE(text->bounds().size.height, text->font()->lineHeight() * double(lines.size()) - 0.5);
    const CGRect onScreen = text->convertRect_toView(text->bounds(), tutorial->pagesView());
    // Only the vertical extent is compared, because the first page is still showing and this one
    // lies a page width to the right.
    EXPECT_LE(CGRectGetMaxY(onScreen), tutorial->pagesView()->bounds().size.height)
        << "the whole text fits its page";
}

// Presented as the pane presents it, the tutorial goes away on Done, and only then.
TEST(ZVTutorialViewController, DoneDismissesThePresentedTutorial) {
    // Declared first so that it is destroyed last: the window and the run loop go while the clock
    // is still manual.
    ManualClock clock;
    Ref<SampleHomeViewController> home = SampleHomeViewController::alloc()->init();
    Ref<UIWindow> window = showInWindow(home.get());
    HostRunLoop loop(window.get());
    Ref<ZVTutorialViewController> tutorial = sampleTutorial(twoPages());
    home->presentViewController_animated_completion(tutorial.get(), true, nullptr);
    // Time moves only through the loop here, so this second is what lets the presentation finish
    // before anything is tapped.
    loop.advance(1);
    ASSERT_EQ(home->presentedViewController(), tutorial.get());

    tapCentre(window.get(), tutorial->continueButton());
    loop.advance(1);
    EXPECT_EQ(tutorial->currentPage(), 1);
    EXPECT_EQ(home->presentedViewController(), tutorial.get()) << "Continue does not dismiss";
    // The same button as before, but on the last page a tap closes the tutorial instead of moving
    // on.
    tapCentre(window.get(), tutorial->continueButton());
    loop.advance(1);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    // Being dismissed is not enough: the view must also have left the window. The local reference
    // keeps the tutorial alive for this check.
    EXPECT_FALSE(tutorial->view()->window());
}

TEST(ZVTutorialViewController, NoPagesShowTheTitleAndDone) {
    Ref<ZVTutorialViewController> tutorial = sampleTutorial({});
    Ref<UIWindow> window = showInWindow(tutorial.get());
    EXPECT_EQ(*tutorial->titleLabel()->text(), "Sample");
    EXPECT_EQ(tutorial->buttonTitle(), "Done");
    EXPECT_TRUE(findLabel(window.get(), "Done"));
    // With no pages even index 0 is out of range, and the answer is null.
    EXPECT_EQ(tutorial->descriptionLabelOfPage(0), nullptr);
    tapCentre(window.get(), tutorial->continueButton());
    // The tap must not step past the end: the page stays 0 though there is none to show. Nothing
    // presented this tutorial, so Done has to cope with that too.
    EXPECT_EQ(tutorial->currentPage(), 0);
}

} // namespace
