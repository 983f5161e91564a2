// The settings home screen: its layout and the entry points it sends its subclass.
#include "screen_fixtures.h"

#include <HostKit/HostRunLoop.h>
#include <HostKit/SwipeGesture.h>
#include <UIKit/UIScrollView.h>
#include <ZentrovaKit/ZVPrefsHomeViewController.h>

#include <gtest/gtest.h>

namespace {

using namespace zvtest;

// A null view counts as not in the tree, so a missing container or label fails a check instead of
// crashing it.
bool isInTree(UIView* view, UIView* root) {
    return view && view->isDescendantOfView(root);
}

TEST(ZVPrefsHomeViewController, EntriesSendTheirEntryPointsToTheSubclass) {
    Ref<SampleHomeViewController> home = SampleHomeViewController::alloc()->init();
    home->view();
    home->updateWithPrefsConfig(sampleConfig().get());
    Ref<UIWindow> window = showInWindow(home.get());
    EXPECT_EQ(home->entryTitles(), (std::vector<std::string>{"Tutorial", "Config Sample"}));

    UILabel* tutorial = findLabel(window.get(), "Tutorial");
    UILabel* config = findLabel(window.get(), "Config Sample");
    ASSERT_TRUE(tutorial && config);
    // The label takes no touches: the tap lands on its row, which sends the entry point.
    EXPECT_EQ(tapCentre(window.get(), tutorial), tutorial->superview());
    // Both counters are read after the tap, so a row wired to the wrong entry point would show up
    // in either.
    EXPECT_EQ(home->tutorialCalls, 1);
    EXPECT_EQ(home->prefsCalls, 0);
    // Two taps on the same row must arrive as two calls, while the tutorial count stays where it
    // was.
    tapCentre(window.get(), config);
    tapCentre(window.get(), config);
    EXPECT_EQ(home->tutorialCalls, 1);
    EXPECT_EQ(home->prefsCalls, 2);
    // A tap on the name or the cover sends nothing.
    tapCentre(window.get(), home->tweakNameLabel());
    tapCentre(window.get(), home->heroCoverView());
    // The total was already 1 + 2 = 3 before these two taps, so a call sent by either of them
    // would raise it.
    EXPECT_EQ(home->tutorialCalls + home->prefsCalls, 3);
}

TEST(ZVPrefsHomeViewController, ASubclassWithoutTheEntryPointsGetsNothingAndNothingFails) {
    Ref<SilentSampleHomeViewController> home = SilentSampleHomeViewController::alloc()->init();
    home->view();
    home->updateWithPrefsConfig(sampleConfig().get());
    Ref<UIWindow> window = showInWindow(home.get());
    for (const char* title : {"Tutorial", "Config Sample"}) {
        SCOPED_TRACE(title);
        UILabel* label = findLabel(window.get(), title);
        // A missing row ends the whole test here, and the trace tells which title it was.
        ASSERT_TRUE(label);
        // Asks only that some view takes the tap; the test above pins down that it is the row.
        EXPECT_TRUE(tapCentre(window.get(), label)) << "the row takes the tap";
    }
    EXPECT_TRUE(isInTree(home->toggleContainerView(), window.get()));
}

TEST(ZVPrefsHomeViewController, TheToggleContainerIsInTheTreeFromViewDidLoadOn) {
    Ref<SampleHomeViewController> home = SampleHomeViewController::alloc()->init();
    // Has to come before the call to view() below, since that call loads the view and with it the
    // container.
    EXPECT_EQ(home->toggleContainerView(), nullptr) << "nothing before the view loads";
    UIView* root = home->view();
    UIView* container = home->toggleContainerView();
    ASSERT_TRUE(container);
    EXPECT_TRUE(isInTree(container, root));

    // What a subclass adds fills it; the container keeps its own size.
    Ref<UIView> toggle = UIView::alloc()->init();
    container->addSubview(toggle.get());
    // The record is set after the toggle has been added, so an update that rebuilt or emptied the
    // container would be caught below.
    home->updateWithPrefsConfig(sampleConfig().get());
    Ref<UIWindow> window = showInWindow(home.get());
    // The added view has no size of its own, yet the container stays 200 by 130 and does not
    // shrink to its content.
    EXPECT_EQ(container->bounds().size, CGSizeMake(200, 130));
    EXPECT_EQ(toggle->superview(), container) << "updating the record leaves the toggle alone";
    // Gives up the test's own reference, which leaves the container to keep the view alive.
    toggle = nullptr;
    EXPECT_EQ(container->subviews().size(), 1u) << "the container holds what was added";
}

// Top to bottom: cover (a third of the screen), icon over its lower edge, name, version, toggle
// container, entries; nothing overlaps but the icon and the cover.
TEST(ZVPrefsHomeViewController, LaysOutTopToBottomWithOrWithoutImages) {
    // The position checks are the same in both rounds, so missing images may hide things but must
    // not move anything.
    for (bool withImages : {true, false}) {
        SCOPED_TRACE(withImages ? "cover and icon" : "neither");
        Ref<SampleHomeViewController> home = SampleHomeViewController::alloc()->init();
        home->view();
        home->updateWithPrefsConfig(sampleConfig(withImages).get());
        Ref<UIWindow> window = showInWindow(home.get());
        const CGRect screen = window->bounds();
        // The views have different parents, so their frames cannot be compared directly; this
        // brings them all into window coordinates.
        auto frameOf = [&](UIView* v) { return v->convertRect_toView(v->bounds(), window.get()); };

        const CGRect cover = frameOf(home->heroCoverView());
        EXPECT_EQ(cover.origin.y, 0);
        EXPECT_EQ(cover.size.width, screen.size.width);
        EXPECT_NEAR(cover.size.height, screen.size.height / 3, 0.5);
        const CGRect icon = frameOf(home->heroIconView());
        // The icon's centre lies on the cover's lower edge, so half of it overlaps the cover and
        // half hangs below.
        EXPECT_NEAR(CGRectGetMidY(icon), CGRectGetMaxY(cover), 0.5) << "over the cover's edge";
        EXPECT_NEAR(CGRectGetMidX(icon), screen.size.width / 2, 0.5);
        // It is the view around the icon that gets hidden. The icon keeps its frame, which is why
        // the checks above hold without images too.
        EXPECT_EQ(home->heroIconView()->superview()->isHidden(), !withImages);

        const CGRect name = frameOf(home->tweakNameLabel());
        const CGRect version = frameOf(home->tweakVersionLabel());
        const CGRect toggle = frameOf(home->toggleContainerView());
        // Two steps up from a label: the first superview is its row, the second the view that
        // stacks the rows.
        const CGRect entries =
            frameOf(findLabel(window.get(), "Tutorial")->superview()->superview());
        EXPECT_EQ(*home->tweakNameLabel()->text(), "Sample");
        EXPECT_EQ(*home->tweakVersionLabel()->text(), "v0.1");
        EXPECT_GT(name.size.height, 0);
        // Each of these allows touching edges but no overlap, and together they fix the order from
        // top to bottom.
        EXPECT_GE(name.origin.y, CGRectGetMaxY(icon));
        EXPECT_GE(version.origin.y, CGRectGetMaxY(name));
        EXPECT_GE(toggle.origin.y, CGRectGetMaxY(version));
        EXPECT_GE(entries.origin.y, CGRectGetMaxY(toggle));
        EXPECT_LE(CGRectGetMaxY(entries), screen.size.height) << "all on one screen";
        // The sample record gives two rows of 52 points, so 104 in total.
        EXPECT_NEAR(entries.size.height, 2 * 52, 0.5);
        EXPECT_EQ(home->heroCoverView()->image() != nullptr, withImages);
    }
}

// On a display too short for the whole screen the screen scrolls, and an entry scrolled into view
// still sends its entry point.
TEST(ZVPrefsHomeViewController, AScreenTallerThanTheDisplayScrolls) {
    Ref<SampleHomeViewController> home = SampleHomeViewController::alloc()->init();
    home->view();
    home->updateWithPrefsConfig(sampleConfig().get());
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame({{0, 0}, {320, 480}});
    window->setRootViewController(home.get());
    window->makeKeyAndVisible();
    // Frames are measured right after this, so the layout cannot be left to a later pass.
    window->layoutIfNeeded();

    UILabel* config = findLabel(window.get(), "Config Sample");
    ASSERT_TRUE(config);
    UIView* entries = config->superview()->superview();
    // From the stack of rows the first superview is the scrolled content and the second must be
    // the scroll view; if that nesting changes, the cast gives null and the assertion reports it.
    auto* scroll = dynamic_cast<UIScrollView*>(entries->superview()->superview());
    ASSERT_TRUE(scroll);
    // Coordinates inside a scroll view are content coordinates. Nothing has been scrolled yet, so
    // they match the display's and can be compared with its height of 480.
    const double bottom = CGRectGetMaxY(entries->convertRect_toView(entries->bounds(), scroll));
    EXPECT_GT(bottom, 480) << "the entries lie below the display";
    // The content ends 24 points below the last row.
    EXPECT_NEAR(scroll->contentSize().height, bottom + 24, 0.5);
    EXPECT_NEAR(home->heroCoverView()->bounds().size.height, 160, 0.5) << "a third of the display";

    HostRunLoop loop(window.get());
    // The swipe runs 300 points upwards, which moves the content up. It has to come to rest at the
    // very end, where the offset is the content height less the display: content 700 tall would
    // stop at 220.
    SwipeGesture::perform(loop, window.get(), {160, 400}, {160, 100}, 0.3);
    EXPECT_NEAR(scroll->contentOffset().y, scroll->contentSize().height - 480, 0.5);
    // The row was below the display before the swipe, so a tap that arrives now shows that touches
    // follow the scrolled position.
    tapCentre(window.get(), config);
    EXPECT_EQ(home->prefsCalls, 1);
}

TEST(ZVPrefsHomeViewController, AVideoEntryWhenTheRecordSaysSoAndNoneForANilRecord) {
    Ref<SampleHomeViewController> home = SampleHomeViewController::alloc()->init();
    Ref<ZVPrefsConfig> config = sampleConfig();
    config->setIsTutorialVideoAvailable(true);
    // Unlike in the other tests, view() is not called first, so the entries must also come out
    // right when the record arrives before that.
    home->updateWithPrefsConfig(config.get());
    EXPECT_EQ(home->entryTitles(),
              (std::vector<std::string>{"Tutorial", "Config Sample", "Video"}));
    Ref<UIWindow> window = showInWindow(home.get());
    ASSERT_TRUE(findLabel(window.get(), "Video"));
    tapCentre(window.get(), findLabel(window.get(), "Video"));
    // The tap on the third row must not fall through to either of the other two entry points.
    EXPECT_EQ(home->tutorialCalls + home->prefsCalls, 0) << "Video is not the tutorial";

    // Replaces a full record on a screen already shown, so the checks below also prove that the
    // old content is cleared.
    home->updateWithPrefsConfig(nullptr);
    // Without a record there is no name to add, so the second title is plain "Config" instead of
    // "Config Sample".
    EXPECT_EQ(home->entryTitles(), (std::vector<std::string>{"Tutorial", "Config"}));
    // The text is optional, and this expects none at all, which is not the same as an empty
    // string.
    EXPECT_FALSE(home->tweakNameLabel()->text());
    EXPECT_FALSE(findLabel(window.get(), "Video")) << "the old rows are gone";
}

} // namespace
