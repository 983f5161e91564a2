// SpringBoard's own control commands, and what the dump shows of the home screen.
#include <testing/TemporaryDeviceRoot.h>
#include <testing/ViewTree.h>

#include <Foundation/DeviceClock.h>
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <QuartzCore/CAAnimationClock.h>
#include <SpringBoard/SBIconListView.h>
#include <SpringBoard/SBIconView.h>
#include <SpringBoard/SBRootFolderView.h>
#include <SpringBoard/SpringBoardHost.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIStatusBar.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using testsupport::nodesOf;
using testsupport::TemporaryDeviceRoot;

namespace {

using nlohmann::json;

class HostCommandTest : public ::testing::Test {
protected:
    // Time moves only as the commands move it, as under the host's run loop.
    DeviceClock::ManualScope manual;
    // The members are built in this order and destroyed in reverse. The temporary root has to be
    // there before the host looks for its layout, the loop takes the host's window and the channel
    // takes the loop, so none may move above what it uses.
    TemporaryDeviceRoot root;
    SpringBoardHost host;
    HostRunLoop loop{host.window()};
    ControlChannel channel{loop};
    // Expected frames are computed from the screen's own size, so they hold for whatever size the
    // main screen has.
    const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat height = UIScreen::mainScreen()->bounds().size.height;

    void SetUp() override {
        host.registerCommands(channel);
        host.launch();
    }

    json send(const std::string& line) {
        json answer = channel.handleLine(line);
        // The answer is already fixed at this point; running the loop only settles the work the
        // command left behind, so that the next check or dump sees its effect.
        loop.runPendingWork();
        return answer;
    }
};

TEST_F(HostCommandTest, TheDumpShowsThePagesSideBySideInTheScrollView) {
    const json tree = send(R"({"cmd":"dump"})")["tree"];
    const std::vector<json> scrolls = nodesOf(tree, "SBIconScrollView");
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0]["frame"], json({0.0, 0.0, width, height}));
    EXPECT_EQ(scrolls[0]["scroll"]["contentSize"], json({3 * width, height}));
    const json& pages = scrolls[0]["subviews"];
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i]["class"], "SBIconListView");
        EXPECT_EQ(pages[i]["frame"], json({i * width, 0.0, width, height}));
    }
    const std::vector<json> dots = nodesOf(tree, "SBPageControl");
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0]["subviews"].size(), 3u);
    // Each icon carries its name in a label.
    const std::vector<json> icons = nodesOf(pages[0], "SBIconView");
    ASSERT_EQ(icons.size(), 20u);
    EXPECT_EQ(icons[0]["subviews"][1]["text"], "FaceTime");
    // The system wallpaper lies under the home screen, which is shown, and the status bar over
    // both.
    ASSERT_EQ(tree["subviews"].size(), 3u);
    EXPECT_EQ(tree["subviews"][0]["class"], "SBWallpaperView");
    EXPECT_FALSE(tree["subviews"][0]["image"].is_null());
    EXPECT_EQ(tree["subviews"][1]["class"], "SBRootFolderView");
    EXPECT_EQ(tree["subviews"][1]["hidden"], false);
    EXPECT_EQ(tree["subviews"][2]["class"], "UIStatusBar");
}

TEST_F(HostCommandTest, PageScrollsToAPageThatExists) {
    struct Case {
        const char* name;
        std::string line;
        json answer;
        CGFloat offset;
    };
    // The rows run in order on one host. The third leaves the home screen on page 1, and the
    // refused commands after it must not move it, which is why they all expect an offset of one
    // width.
    const std::vector<Case> cases = {
        {"last page", R"({"cmd":"page","index":2})", {{"ok", true}, {"page", 2}}, 2 * width},
        {"first page", R"({"cmd":"page","index":0})", {{"ok", true}, {"page", 0}}, 0},
        {"whole-valued real", R"({"cmd":"page","index":1.0})", {{"ok", true}, {"page", 1}}, width},
        {"beyond the last",
         R"({"cmd":"page","index":3})",
         {{"ok", false}, {"error", "no page 3 (the home screen has 3)"}},
         width},
        {"negative",
         R"({"cmd":"page","index":-1})",
         {{"ok", false}, {"error", "no page -1 (the home screen has 3)"}},
         width},
        {"fraction",
         R"({"cmd":"page","index":1.5})",
         {{"ok", false}, {"error", "\"index\" must be an integer"}},
         width},
        {"missing", R"({"cmd":"page"})", {{"ok", false}, {"error", "missing \"index\""}}, width},
    };
    SBRootFolderView* view = host.rootFolderView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(c.line), c.answer);
        EXPECT_EQ(view->scrollView()->contentOffset(), CGPointMake(c.offset, 0));
        // The dots must agree with the offset: 2 * width divided by width is page 2.
        EXPECT_EQ(view->pageControl()->currentPage(), static_cast<int64_t>(c.offset / width));
    }
}

TEST_F(HostCommandTest, ASwipePagesTheHomeScreenAndTheDotsFollow) {
    const json answer = send(R"({"cmd":"swipe","from":[300,400],"to":[60,400],"seconds":0.3})");
    // The finger travels 240 points to the left, yet the offset in the answer is a full page
    // width: the swipe has come to rest on a page before the command answers.
    EXPECT_EQ(answer, (json{{"ok", true}, {"contentOffset", {width, 0.0}}}));
    EXPECT_EQ(host.rootFolderView()->pageControl()->currentPage(), 1);
}

TEST_F(HostCommandTest, PagesAreAddedAndRemovedButNeverTheLastOne) {
    EXPECT_EQ(send(R"({"cmd":"add-page"})"), (json{{"ok", true}, {"pages", 4}}));
    json tree = send(R"({"cmd":"dump"})")["tree"];
    const json pages = nodesOf(tree, "SBIconScrollView")[0]["subviews"];
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[3]["frame"], json({3 * width, 0.0, width, height}));
    EXPECT_TRUE(pages[3]["subviews"].empty()) << "a new page is empty";

    // Removing the page shown moves the home screen back onto the content.
    send(R"({"cmd":"page","index":3})");
    // Four pages are left when the loop starts and the last one is showing, so the first removal
    // takes away the visible page. The answers count 3, 2, 1.
    for (int pages = 3; pages >= 1; --pages) {
        SCOPED_TRACE(pages);
        EXPECT_EQ(send(R"({"cmd":"remove-page"})"), (json{{"ok", true}, {"pages", pages}}));
    }
    EXPECT_EQ(send(R"({"cmd":"remove-page"})"),
              (json{{"ok", false}, {"error", "the home screen keeps at least one page"}}));
    // The scroll position has followed the shrinking content from page 3 back to the only page
    // left.
    EXPECT_EQ(host.rootFolderView()->scrollView()->contentOffset(), CGPointZero);
    EXPECT_EQ(host.rootFolderView()->pageControl()->numberOfPages(), 1);
}

TEST_F(HostCommandTest, APageChangeThatCannotBeSavedIsRefusedAndUndone) {
    // A directory where the layout file goes: the change cannot be saved.
    std::filesystem::create_directories(root.host(SBIconState::kDefaultPath));
    for (const char* command : {R"({"cmd":"add-page"})", R"({"cmd":"remove-page"})"}) {
        SCOPED_TRACE(command);
        const json answer = send(command);
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["error"],
                  std::string("cannot save ") + SBIconState::kDefaultPath + ": Is a directory");
        EXPECT_EQ(host.rootFolderController()->iconState().pageCount(), 3u);
        EXPECT_EQ(
            nodesOf(send(R"({"cmd":"dump"})")["tree"], "SBIconScrollView")[0]["subviews"].size(),
            3u);
    }
    // Once the file can be written, the same command goes through.
    std::filesystem::remove(root.host(SBIconState::kDefaultPath));
    EXPECT_EQ(send(R"({"cmd":"add-page"})"), (json{{"ok", true}, {"pages", 4}}));
}

TEST_F(HostCommandTest, ALineThatIsNotACommandLeavesTheHostAnswering) {
    // The line ends in the middle of its object and cannot be parsed. It must still get an answer,
    // and the dump after it shows that the channel goes on working.
    EXPECT_EQ(send("{\"cmd\":\"page\",")["ok"], false);
    EXPECT_EQ(send(R"({"cmd":"dump"})")["ok"], true);
}

// Window centres of the page control's dots, from the dump.
std::vector<CGPoint> dotCentres(const json& tree) {
    std::vector<CGPoint> centres;
    const std::vector<json> controls = nodesOf(tree, "SBPageControl");
    if (controls.empty()) return centres;
    for (const json& dot : controls[0]["subviews"]) {
        const json& w = dot["window"];
        centres.push_back({w[0].get<double>() + w[2].get<double>() / 2,
                           w[1].get<double>() + w[3].get<double>() / 2});
    }
    return centres;
}

std::string at(CGPoint p) {
    return "\"x\":" + std::to_string(p.x) + ",\"y\":" + std::to_string(p.y);
}

TEST_F(HostCommandTest, ATapOnTheDotsMovesOnePageTowardsItAndAScrubJumps) {
    const std::vector<CGPoint> dots = dotCentres(send(R"({"cmd":"dump"})")["tree"]);
    ASSERT_EQ(dots.size(), 3u);
    const CGFloat y = dots[0].y;
    UIScrollView* scroll = host.rootFolderView()->scrollView();
    struct Step {
        const char* name;
        std::vector<std::string> lines;
        int64_t page;
    };
    const std::vector<Step> steps = {
        {"a tap right of the current dot", {R"({"cmd":"tap",)" + at({dots[2].x, y}) + "}"}, 1},
        {"again, one page more", {R"({"cmd":"tap",)" + at({dots[2].x + 4, y}) + "}"}, 2},
        {"at the last page a tap right of it stays",
         {R"({"cmd":"tap",)" + at({dots[2].x + 8, y}) + "}"},
         2},
        {"a tap left of it, one page back, not to the dot tapped",
         {R"({"cmd":"tap",)" + at({dots[0].x, y}) + "}"},
         1},
        {"a tap beside the row is the pages'", {R"({"cmd":"tap",)" + at({20, y}) + "}"}, 1},
        {"a scrub from the first dot to the last jumps",
         {R"({"cmd":"touch","phase":"down",)" + at(dots[0]) + "}",
          R"({"cmd":"touch","phase":"move",)" + at(dots[1]) + "}",
          R"({"cmd":"touch","phase":"move",)" + at(dots[2]) + "}",
          R"({"cmd":"touch","phase":"up",)" + at(dots[2]) + "}"},
         2},
        {"a scrub back past the first dot stops at it",
         {R"({"cmd":"touch","phase":"down",)" + at(dots[2]) + "}",
          R"({"cmd":"touch","phase":"move",)" + at({dots[0].x - 30, y}) + "}",
          R"({"cmd":"touch","phase":"up",)" + at({dots[0].x - 30, y}) + "}"},
         0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const std::string& line : step.lines)
            ASSERT_EQ(send(line)["ok"], true) << line;
        send(R"({"cmd":"wait-idle"})");
        EXPECT_EQ(scroll->contentOffset(), CGPointMake(step.page * width, 0));
        EXPECT_EQ(host.rootFolderView()->pageControl()->currentPage(), step.page);
    }
}

TEST_F(HostCommandTest, ASwipeUpFromTheBottomEdgeGoesHome) {
    ASSERT_FALSE(UIScreen::mainScreen()->hasHomeButton());
    const std::string bottom = std::to_string(height - 5);
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool home;
    };
    const std::vector<Case> cases = {
        {"a swipe up from the edge",
         {R"({"cmd":"swipe","from":[195,)" + bottom + R"(],"to":[195,500],"seconds":0.2})"},
         true},
        {"a held finger rising from the edge",
         {R"({"cmd":"touch","phase":"down","x":100,"y":)" + bottom + "}",
          R"({"cmd":"touch","phase":"move","x":100,"y":700})",
          R"({"cmd":"touch","phase":"up","x":100,"y":600})"},
         true},
        {"too short a rise",
         {R"({"cmd":"swipe","from":[195,)" + bottom + R"(],"to":[195,)" +
          std::to_string(height - 40) + R"(],"seconds":0.2})"},
         false},
        {"a swipe up that starts above the edge",
         {R"({"cmd":"swipe","from":[195,)" + std::to_string(height - 40) +
          R"(],"to":[195,300],"seconds":0.2})"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(R"({"cmd":"open-app","bundle":"com.apple.Preferences"})");
        ASSERT_FALSE(host.isHomeScreenShown());
        json last;
        for (const std::string& line : c.lines)
            last = send(line);
        EXPECT_EQ(last["ok"], true) << last;
        EXPECT_EQ(host.isHomeScreenShown(), c.home);
        EXPECT_EQ(host.applicationScreen() == nullptr, c.home);
    }
}

TEST_F(HostCommandTest, TheStatusBarIsInTheDumpInFrontOfEverything) {
    const json tree = send(R"({"cmd":"dump"})")["tree"];
    const json& bar = tree["subviews"].back();
    ASSERT_EQ(bar["class"], "UIStatusBar");
    EXPECT_EQ(bar["frame"], json({0.0, 0.0, width, 47.0}));
    EXPECT_EQ(bar["userInteractionEnabled"], false);
    const std::vector<json> labels = nodesOf(bar, "UILabel");
    ASSERT_EQ(labels.size(), 1u) << "a phone's bar shows the time, and no date";
    EXPECT_EQ(labels[0]["text"], "9:41");
    // Time in the left third; signal, Wi-Fi and battery in the right third, in that order.
    const std::vector<json> glyphs = nodesOf(bar, "UIImageView");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_LT(labels[0]["window"][0].get<double>() + labels[0]["window"][2].get<double>(),
              width / 3);
    double x = 2 * width / 3;
    for (const json& glyph : glyphs) {
        EXPECT_GE(glyph["window"][0].get<double>(), x);
        EXPECT_FALSE(glyph["image"].is_null());
        x = glyph["window"][0].get<double>() + glyph["window"][2].get<double>();
    }
    // While an application shows, the bar is still there, over it.
    send(R"({"cmd":"open-app","bundle":"com.apple.Preferences"})");
    EXPECT_EQ(send(R"({"cmd":"dump"})")["tree"]["subviews"].back()["class"], "UIStatusBar");
}

// The window centre of the first view that shows `text` (an icon's name), from the dump.
std::optional<CGPoint> centreOfText(const json& tree, const std::string& text) {
    std::vector<const json*> stack = {&tree};
    while (!stack.empty()) {
        const json* node = stack.back();
        stack.pop_back();
        if ((*node)["text"] == text) {
            const json& w = (*node)["window"];
            return CGPoint{w[0].get<double>() + w[2].get<double>() / 2,
                           w[1].get<double>() + w[3].get<double>() / 2};
        }
        for (const json& child : (*node)["subviews"])
            stack.push_back(&child);
    }
    return std::nullopt;
}

// Every icon of the pages shows its minus badge, or none does.
bool badgesShown(const json& tree, bool shown) {
    for (const json& page : nodesOf(tree, "SBIconListView"))
        for (const json& icon : nodesOf(page, "SBIconView")) {
            bool has = false;
            for (const json& child : icon["subviews"])
                has = has || (child["accessibilityLabel"] == "Remove" && child["hidden"] == false);
            if (has != shown) return false;
        }
    return true;
}

TEST_F(HostCommandTest, ALongPressOpensTheIconsMenuAndTheFingerLiftingOpensNothing) {
    const json press = send(R"({"cmd":"press","text":"Mail"})");
    ASSERT_EQ(press["ok"], true) << press;
    send(R"({"cmd":"advance","seconds":0.3})");
    EXPECT_TRUE(host.isHomeScreenShown()) << "Mail did not open";
    EXPECT_EQ(host.applicationScreen(), nullptr);
    const json haptics = send(R"({"cmd":"haptics"})")["haptics"];
    ASSERT_FALSE(haptics.empty());
    EXPECT_EQ(haptics.back()["kind"], "impact");
    EXPECT_EQ(haptics.back()["style"], "light");
    EXPECT_FALSE(host.rootFolderController()->isEditing());

    ASSERT_EQ(send(R"({"cmd":"tap","text":"Edit Home Screen"})")["ok"], true);
    send(R"({"cmd":"advance","seconds":0.5})");
    ASSERT_TRUE(host.rootFolderController()->isEditing());
    const json tree = send(R"({"cmd":"dump"})")["tree"];
    EXPECT_TRUE(centreOfText(tree, "Done"));
    EXPECT_TRUE(badgesShown(tree, true));
    EXPECT_NE(tree["subviews"].back()["class"], "UIStatusBar") << "Done takes the bar's place";
    // The icons jiggle on the clock, a little each way, and waiting for the screen to settle
    // does not wait for them.
    std::vector<double> turns;
    for (int i = 0; i < 8; ++i) {
        const json icon = nodesOf(send(R"({"cmd":"dump"})")["tree"], "SBIconView").at(0);
        turns.push_back(icon["transform"][1].get<double>());
        send(R"({"cmd":"advance","seconds":0.05})");
    }
    const auto [low, high] = std::minmax_element(turns.begin(), turns.end());
    EXPECT_LT(*low, -0.01);
    EXPECT_GT(*high, 0.01);
    EXPECT_LE(*high, std::sin(SBIconView::kJiggleAngle) + 1e-9);
    EXPECT_EQ(send(R"({"cmd":"wait-idle"})")["idle"], true);

    // A tap on an icon in edit mode opens nothing; "Done" ends it.
    send(R"({"cmd":"tap","text":"Maps"})");
    EXPECT_TRUE(host.isHomeScreenShown());
    ASSERT_EQ(send(R"({"cmd":"tap","text":"Done"})")["ok"], true);
    EXPECT_FALSE(host.rootFolderController()->isEditing());
    EXPECT_TRUE(badgesShown(send(R"({"cmd":"dump"})")["tree"], false));
    EXPECT_EQ(send(R"({"cmd":"dump"})")["tree"]["subviews"].back()["class"], "UIStatusBar");
    EXPECT_EQ(nodesOf(send(R"({"cmd":"dump"})")["tree"], "SBIconView").at(0)["transform"],
              json({1.0, 0.0, 0.0, 1.0, 0.0, 0.0}));

    // The menu's other item takes the application off the home screen, and the file with it.
    send(R"({"cmd":"press","text":"Maps"})");
    ASSERT_EQ(send(R"({"cmd":"tap","text":"Remove App"})")["ok"], true);
    send(R"({"cmd":"advance","seconds":0.5})");
    const SBIconState saved = SBIconState::load();
    ASSERT_TRUE(saved.wasReadFromFile());
    const std::vector<std::string>& first = saved.iconLists()[0];
    EXPECT_EQ(std::count(first.begin(), first.end(), "com.apple.Maps"), 0);
    EXPECT_EQ(first.size(), 19u);
    EXPECT_FALSE(centreOfText(send(R"({"cmd":"dump"})")["tree"], "Maps"));
}

TEST_F(HostCommandTest, EditModeStartsWithAPressOnEmptySpaceOrByHoldingAndMovingAndEnds) {
    SBRootFolderController* controller = host.rootFolderController();
    struct Case {
        const char* name;
        std::vector<std::string> start;
        std::string end;
    };
    const json tree = send(R"({"cmd":"dump"})")["tree"];
    const CGPoint mail = *centreOfText(tree, "Mail");
    auto touch = [](const char* phase, CGPoint p) {
        return R"({"cmd":"touch","phase":")" + std::string(phase) +
               "\",\"x\":" + std::to_string(p.x) + ",\"y\":" + std::to_string(p.y) + "}";
    };
    const std::vector<Case> cases = {
        {"a long press on empty space, ended by a tap on empty space",
         {R"({"cmd":"press","x":195,"y":660})"},
         R"({"cmd":"tap","x":195,"y":660})"},
        {"holding an icon and moving, ended by Done",
         {touch("down", mail), R"({"cmd":"advance","seconds":0.6})",
          touch("move", {mail.x + 30, mail.y + 5}), touch("up", {mail.x + 30, mail.y + 5})},
         R"({"cmd":"tap","text":"Done"})"},
        {"a long press on empty space, ended by Home",
         {R"({"cmd":"press","x":195,"y":660})"},
         R"({"cmd":"home"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& line : c.start)
            ASSERT_EQ(send(line)["ok"], true) << line;
        send(R"({"cmd":"advance","seconds":0.3})");
        EXPECT_TRUE(controller->isEditing());
        EXPECT_TRUE(host.isHomeScreenShown()) << "nothing opened";
        ASSERT_EQ(send(c.end)["ok"], true);
        EXPECT_FALSE(controller->isEditing());
        EXPECT_EQ(controller->doneButton(), nullptr);
        for (const Ref<SBIconView>& icon : host.rootFolderView()->iconListViews()[0]->iconViews())
            EXPECT_FALSE(icon->isHidden()) << icon->bundleIdentifier();
        EXPECT_EQ(controller->iconState().iconLists()[0].size(), 20u);
    }
}

// An icon dragged to the last page's right edge makes one new page (never a second empty one)
// and lands on it; Done saves it. Dragged back, the page left empty goes at Done.
TEST_F(HostCommandTest, AnIconDraggedPastTheLastPageMakesOneNewPageAndTheEmptiedPageGoes) {
    SBRootFolderController* controller = host.rootFolderController();
    const SBIconState::IconLists before = controller->iconState().iconLists();
    ASSERT_EQ(before.size(), 3u);
    auto touch = [&](const char* phase, CGPoint p) {
        return send(R"({"cmd":"touch","phase":")" + std::string(phase) +
                    "\",\"x\":" + std::to_string(p.x) + ",\"y\":" + std::to_string(p.y) + "}");
    };
    // Held at a side edge for `turns` dwells, then away from it while the pages settle.
    auto holdAtEdge = [&](CGFloat x, int turns) {
        touch("move", {x, 400});
        for (int i = 0; i < turns; ++i)
            send(R"({"cmd":"advance","seconds":0.65})");
        touch("move", {195, 300});
        send(R"({"cmd":"advance","seconds":0.6})");
    };
    SBRootFolderView* root = host.rootFolderView();

    send(R"({"cmd":"press","x":195,"y":660})");
    ASSERT_TRUE(controller->isEditing());
    const CGPoint mail = *centreOfText(send(R"({"cmd":"dump"})")["tree"], "Mail");
    touch("down", mail);
    touch("move", {mail.x + 20, mail.y});
    ASSERT_NE(controller->draggedIconView(), nullptr) << "the icon follows the finger";
    holdAtEdge(width - 5, 2);
    EXPECT_EQ(root->currentPage(), 2) << "two turns at the right edge";
    EXPECT_EQ(controller->iconState().pageCount(), 3u);
    holdAtEdge(width - 5, 1);
    EXPECT_EQ(controller->iconState().pageCount(), 4u) << "a new page at the last page's edge";
    EXPECT_EQ(root->currentPage(), 3);
    holdAtEdge(width - 5, 3);
    EXPECT_EQ(controller->iconState().pageCount(), 4u) << "never a second empty page";
    EXPECT_EQ(root->currentPage(), 3);
    touch("up", {195, 300});
    EXPECT_EQ(controller->draggedIconView(), nullptr);
    ASSERT_EQ(controller->iconState().iconLists().size(), 4u);
    EXPECT_EQ(controller->iconState().iconLists()[3],
              std::vector<std::string>{"com.apple.mobilemail"});
    ASSERT_EQ(send(R"({"cmd":"tap","text":"Done"})")["ok"], true);
    const SBIconState saved = SBIconState::load();
    ASSERT_TRUE(saved.wasReadFromFile());
    EXPECT_EQ(saved.iconLists(), controller->iconState().iconLists());
    EXPECT_EQ(saved.iconLists()[0].size(), before[0].size() - 1);

    // Back onto the first page, in the first slot: the others move up one.
    send(R"({"cmd":"press","x":195,"y":660})");
    ASSERT_TRUE(controller->isEditing());
    const CGPoint moved = *centreOfText(send(R"({"cmd":"dump"})")["tree"], "Mail");
    touch("down", moved);
    touch("move", {moved.x - 20, moved.y});
    holdAtEdge(5, 3);
    EXPECT_EQ(root->currentPage(), 0);
    const CGRect first = root->iconListViews()[0]->iconViews()[0]->frame();
    touch("move", {CGRectGetMidX(first) - 5, first.origin.y + 20});
    touch("up", {CGRectGetMidX(first) - 5, first.origin.y + 20});
    ASSERT_EQ(send(R"({"cmd":"tap","text":"Done"})")["ok"], true);
    const SBIconState::IconLists after = SBIconState::load().iconLists();
    ASSERT_EQ(after.size(), 3u) << "the emptied page went";
    EXPECT_EQ(after[0].front(), "com.apple.mobilemail");
    EXPECT_EQ(after[0].size(), before[0].size());
    EXPECT_EQ(root->pageControl()->numberOfPages(), 3);
    // No icon jiggles on: neither those shown nor those the drops replaced.
    send(R"({"cmd":"wait-idle"})");
    EXPECT_EQ(CAAnimationClock::runningAnimationCount(), 0u);
}

void expectNear(CGRect a, CGRect b, double tolerance) {
    EXPECT_NEAR(a.origin.x, b.origin.x, tolerance);
    EXPECT_NEAR(a.origin.y, b.origin.y, tolerance);
    EXPECT_NEAR(a.size.width, b.size.width, tolerance);
    EXPECT_NEAR(a.size.height, b.size.height, tolerance);
}

// An application opens out of its icon and closes back into it, on the clock; wait-idle waits
// for both.
TEST_F(HostCommandTest, AnApplicationZoomsOutOfItsIconAndShrinksBackIntoIt) {
    json tree = send(R"({"cmd":"dump"})")["tree"];
    const CGRect square = host.zoomFrameFor("com.apple.mobilemail");
    const CGPoint mail = *centreOfText(tree, "Mail");
    EXPECT_LT(square.origin.y + square.size.height, mail.y) << "the square over the name";
    const CGRect screen = CGRectMake(0, 0, width, height);

    send(R"({"cmd":"tap","text":"Mail"})");
    ASSERT_NE(host.applicationScreen(), nullptr);
    // Where the screen-sized application view is drawn now: its transform as drawn (the dump's
    // "transform"), about its middle.
    auto shown = [&] {
        const json node = send(R"({"cmd":"dump"})")["tree"]["subviews"][2];
        const CGRect frame = CGRectMake(0, 0, width, height);
        const json& t = node["transform"];
        const CGFloat w = frame.size.width * t[0].get<double>();
        const CGFloat h = frame.size.height * t[3].get<double>();
        return CGRectMake(CGRectGetMidX(frame) + t[4].get<double>() - w / 2,
                          CGRectGetMidY(frame) + t[5].get<double>() - h / 2, w, h);
    };
    expectNear(shown(), square, 0.5);
    EXPECT_FALSE(host.isHomeScreenShown()) << "the home screen went as the application opened";
    send(R"({"cmd":"advance","seconds":0.2})");
    const CGRect halfway = shown();
    EXPECT_GT(halfway.size.width, square.size.width + 20);
    EXPECT_LT(halfway.size.width, width - 20);
    EXPECT_EQ(send(R"({"cmd":"wait-idle"})")["idle"], true);
    expectNear(shown(), screen, 1e-6);
    EXPECT_FALSE(host.isHomeScreenShown());

    send(R"({"cmd":"home"})");
    EXPECT_TRUE(host.isHomeScreenShown()) << "the home screen is back at once";
    EXPECT_EQ(host.applicationScreen(), nullptr);
    tree = send(R"({"cmd":"dump"})")["tree"];
    ASSERT_EQ(tree["subviews"].size(), 4u) << "the application shrinks over the home screen";
    send(R"({"cmd":"advance","seconds":0.2})");
    const CGRect shrinking = shown();
    EXPECT_LT(shrinking.size.width, width - 20);
    EXPECT_GT(shrinking.size.width, square.size.width + 20);
    EXPECT_NEAR(CGRectGetMidX(shrinking), (CGRectGetMidX(square) + width / 2) / 2, width / 4);
    EXPECT_EQ(send(R"({"cmd":"wait-idle"})")["idle"], true);
    tree = send(R"({"cmd":"dump"})")["tree"];
    ASSERT_EQ(tree["subviews"].size(), 3u) << "gone once back in its icon";
    EXPECT_EQ(tree["subviews"][1]["class"], "SBRootFolderView");

    // An application on no page shown grows out of the screen's middle.
    const CGRect middle = host.zoomFrameFor("com.example.nowhere");
    EXPECT_NEAR(CGRectGetMidX(middle), width / 2, 1e-9);
    EXPECT_NEAR(CGRectGetMidY(middle), height / 2, 1e-9);
}

} // namespace

namespace {

// The safe-mode banner lies between the status bar and the first row of icons, which a tap still
// reaches, and names the library with and without a host.
TEST_F(HostCommandTest, TheSafeModeBannerSitsUnderTheStatusBarAndLeavesTheFirstRowFree) {
    host.showSafeModeBanner("/var/jb/Library/MobileSubstrate/DynamicLibraries/Crash.dylib",
                            "Preferences");
    loop.runPendingWork();
    UIView* banner = host.safeModeBanner();
    ASSERT_TRUE(banner);
    const CGRect frame = banner->convertRect_toView(banner->bounds(), host.window());
    EXPECT_GE(CGRectGetMinY(frame), UIStatusBar::heightForMainScreen());
    SBIconView* first = host.rootFolderView()->iconListViews().at(0)->iconViews().at(0).get();
    const CGRect icon = first->convertRect_toView(first->bounds(), host.window());
    EXPECT_LE(CGRectGetMaxY(frame), CGRectGetMinY(icon));
    const json tap = channel.handle(
        {{"cmd", "tap"}, {"x", CGRectGetMidX(icon)}, {"y", CGRectGetMinY(icon) + 1}});
    EXPECT_EQ(tap["view"], "SBIconView") << tap.dump();

    const json tree = send(R"({"cmd":"dump"})")["tree"];
    std::vector<std::string> texts;
    for (const json& label : nodesOf(tree, "UILabel"))
        texts.push_back(label.value("text", ""));
    for (const char* text :
         {SpringBoardHost::kSafeModeText, "Crash.dylib was loading when Preferences died"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end());
    }
    EXPECT_EQ(SpringBoardHost::safeModeCause("", "SpringBoard"), "");
    EXPECT_EQ(SpringBoardHost::safeModeCause("Bare.dylib", ""),
              "Bare.dylib was loading when a host died");
}

} // namespace
