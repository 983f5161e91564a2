// SpringBoard reaches its own page count and appearance methods through the runtime, so hooks
// installed with MSHookMessageEx see every call, and the originals still run through them.
#include <testing/TemporaryDeviceRoot.h>

#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <SpringBoard/SBApplicationCatalog.h>
#include <SpringBoard/SpringBoardHost.h>
#include <objc/message.h>
#include <substrate/substrate.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using testsupport::TemporaryDeviceRoot;

namespace {

// Hooks are never removed, so they are installed once and pass through unless a test asks.
struct PageCountProbe {
    int calls = 0;
    // No page count is negative, so -1 tells a hook that has not run from one whose original
    // answered.
    int64_t lastOriginal = -1;
    // Added to the original's answer; at zero the hook changes nothing.
    int64_t extraPages = 0;
};
PageCountProbe pageCountProbe;
// MSHookMessageEx writes the replaced implementation here, and the hook calls on through it.
IMP previousPageCount = nullptr;

int64_t pageCountHook(id self, SEL cmd) {
    ++pageCountProbe.calls;
    // The original's answer is kept before the extra pages are added, so with two extra
    // lastOriginal is still 3 while the caller gets 5.
    pageCountProbe.lastOriginal = objc::callIMP<int64_t>(previousPageCount, self, cmd);
    return pageCountProbe.lastOriginal + pageCountProbe.extraPages;
}

// All four appearance hooks append here, so the vector holds the order of calls across the methods
// as well as their number.
std::vector<std::string> appearanceCalls;
IMP previousWillAppear = nullptr;
IMP previousDidAppear = nullptr;
IMP previousWillDisappear = nullptr;
IMP previousDidDisappear = nullptr;

// Each pair of arguments makes a function of its own, with its own slot for the original. The slot
// is passed by address and read at the call, so the hook can be named before MSHookMessageEx has
// filled it.
template <IMP* Previous, const char* Name>
void appearanceHook(id self, SEL cmd, bool animated) {
    // Noted before the original runs, so calls that the original makes in turn come after it in
    // the list.
    appearanceCalls.emplace_back(Name);
    objc::callIMP<void>(*Previous, self, cmd, animated);
}
// Named arrays, because a string literal cannot be a template argument.
constexpr char kWillAppear[] = "viewWillAppear:";
constexpr char kDidAppear[] = "viewDidAppear:";
constexpr char kWillDisappear[] = "viewWillDisappear:";
constexpr char kDidDisappear[] = "viewDidDisappear:";

// The static's initialiser runs once per process. Hooking again would store the hook itself as the
// previous implementation, and its call to the original would then recurse without end.
void installHooksOnce() {
    static const bool installed = [] {
        // The classes must be registered first, or objc_getClass finds nothing to hook.
        SpringBoardHost::registerClasses();
        MSHookMessageEx(objc_getClass("SBRootFolderView"), SELECTOR("_pageCountForPageControl"),
                        reinterpret_cast<IMP>(&pageCountHook), &previousPageCount);
        Class controller = objc_getClass("SBRootFolderController");
        MSHookMessageEx(controller, SELECTOR("viewWillAppear:"),
                        reinterpret_cast<IMP>(&appearanceHook<&previousWillAppear, kWillAppear>),
                        &previousWillAppear);
        MSHookMessageEx(controller, SELECTOR("viewDidAppear:"),
                        reinterpret_cast<IMP>(&appearanceHook<&previousDidAppear, kDidAppear>),
                        &previousDidAppear);
        MSHookMessageEx(
            controller, SELECTOR("viewWillDisappear:"),
            reinterpret_cast<IMP>(&appearanceHook<&previousWillDisappear, kWillDisappear>),
            &previousWillDisappear);
        MSHookMessageEx(
            controller, SELECTOR("viewDidDisappear:"),
            reinterpret_cast<IMP>(&appearanceHook<&previousDidDisappear, kDidDisappear>),
            &previousDidDisappear);
        return true;
    }();
    ASSERT_TRUE(installed);
    // An empty slot would make its hook call through null.
    ASSERT_TRUE(previousPageCount && previousWillAppear && previousDidAppear &&
                previousWillDisappear && previousDidDisappear);
}

class RuntimeCallTest : public ::testing::Test {
protected:
    TemporaryDeviceRoot root;

    void SetUp() override {
        installHooksOnce();
        // The hooks and these globals outlive each test, so counts, extra pages and recorded calls
        // are put back before the next one.
        pageCountProbe = {};
        appearanceCalls.clear();
    }
};

TEST_F(RuntimeCallTest, EveryLayoutPassAsksForThePageCountThroughTheRuntime) {
    SpringBoardHost host;
    host.launch();
    EXPECT_GE(pageCountProbe.calls, 1) << "asked at launch";
    EXPECT_EQ(pageCountProbe.lastOriginal, 3) << "SpringBoard's own answer ran under the hook";

    SBRootFolderView* view = host.rootFolderView();
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        const int before = pageCountProbe.calls;
        view->setNeedsLayout();
        host.window()->layoutIfNeeded();
        // Exactly one more: the pass neither answers from a stored count nor asks twice.
        EXPECT_EQ(pageCountProbe.calls, before + 1);
    }

    // A layout pass that does not reach the root folder view asks nothing.
    const int before = pageCountProbe.calls;
    // Only the dock is marked here, so the root folder view has no reason to lay out again.
    view->dockView()->setNeedsLayout();
    host.window()->layoutIfNeeded();
    EXPECT_EQ(pageCountProbe.calls, before);
}

TEST_F(RuntimeCallTest, ThePageControlShowsWhatTheHookAnswers) {
    SpringBoardHost host;
    host.launch();
    SBRootFolderView* view = host.rootFolderView();
    EXPECT_EQ(view->pageControl()->numberOfPages(), 3);

    pageCountProbe.extraPages = 2;
    // Changing the probe tells the view nothing; only a new layout pass makes it ask again and get
    // 3 + 2 = 5.
    view->setNeedsLayout();
    host.window()->layoutIfNeeded();
    EXPECT_EQ(view->pageControl()->numberOfPages(), 5);
    EXPECT_EQ(view->pageControl()->dotViews().size(), 5u);
    EXPECT_EQ(view->iconListViews().size(), 3u) << "the pages themselves did not change";
}

TEST_F(RuntimeCallTest, AddingAndRemovingPagesAsksAgain) {
    SpringBoardHost host;
    host.launch();
    int before = pageCountProbe.calls;
    ASSERT_TRUE(host.rootFolderController()->addPage());
    // Only a rise is required, not how many times the count is asked for.
    EXPECT_GT(pageCountProbe.calls, before) << "asked when the page was added, before any layout";
    EXPECT_EQ(pageCountProbe.lastOriginal, 4);

    before = pageCountProbe.calls;
    ASSERT_TRUE(host.rootFolderController()->removePage());
    EXPECT_GT(pageCountProbe.calls, before);
    EXPECT_EQ(pageCountProbe.lastOriginal, 3);
}

TEST_F(RuntimeCallTest, AppearanceReachesTheControllerThroughTheRuntimeAtLaunchAndOnReturn) {
    HostRunLoop loop(nullptr);
    SpringBoardHost host;
    // The channel is built on the loop, which is declared first and so outlives it. Lines are
    // handed to handleLine directly, with no connection.
    ControlChannel channel(loop);
    host.registerCommands(channel);

    EXPECT_TRUE(host.rootFolderView()->isHidden())
        << "nothing shows before the home screen appears";
    host.launch();
    EXPECT_EQ(appearanceCalls, (std::vector<std::string>{kWillAppear, kDidAppear}));
    EXPECT_FALSE(host.rootFolderView()->isHidden()) << "SpringBoard's viewWillAppear: ran";
    EXPECT_TRUE(host.isHomeScreenShown());

    // Cleared before each command, so the comparison sees only what that command caused.
    appearanceCalls.clear();
    EXPECT_EQ(channel.handleLine(R"({"cmd":"open-app"})")["ok"], true);
    EXPECT_EQ(appearanceCalls, (std::vector<std::string>{kWillDisappear, kDidDisappear}));
    EXPECT_TRUE(host.rootFolderView()->isHidden());
    channel.handleLine(R"({"cmd":"open-app"})");
    // Still the two calls of the first open: the second command reached neither disappearance
    // method.
    EXPECT_EQ(appearanceCalls.size(), 2u) << "an open application cannot open again";

    appearanceCalls.clear();
    EXPECT_EQ(channel.handleLine(R"({"cmd":"home"})")["ok"], true);
    EXPECT_EQ(appearanceCalls, (std::vector<std::string>{kWillAppear, kDidAppear}));
    EXPECT_FALSE(host.rootFolderView()->isHidden());
    channel.handleLine(R"({"cmd":"home"})");
    EXPECT_EQ(appearanceCalls.size(), 2u) << "home on the home screen changes nothing";
}

TEST_F(RuntimeCallTest, TheTweaksPathToTheScrollViewWorksByName) {
    SpringBoardHost host;
    host.launch();
    // Each step is sent by selector, as code without SpringBoard's headers would do it, and
    // compared with what the C++ accessor gives.
    id content = objc_msgSend<id>(host.rootFolderController(), SELECTOR("contentView"));
    EXPECT_EQ(content, host.rootFolderView());
    id scroll = objc_msgSend<id>(content, SELECTOR("scrollView"));
    EXPECT_EQ(scroll, host.rootFolderView()->scrollView());
    // This goes through the hook as well; SetUp left no extra pages, so the answer is the original
    // 3.
    EXPECT_EQ(objc_msgSend<int64_t>(content, SELECTOR("_pageCountForPageControl")), 3);
    EXPECT_TRUE(objc_getClass("SBIconListView"));
    EXPECT_TRUE(objc_getClass("SBIconView"));
    EXPECT_TRUE(objc_getClass("SBPageControl"));
    EXPECT_TRUE(objc_getClass("SBDockView"));
}

} // namespace
