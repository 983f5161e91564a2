// SpringBoard's own control commands, and what the dump shows of the home screen.
#include <testing/TemporaryDeviceRoot.h>
#include <testing/ViewTree.h>

#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <SpringBoard/SpringBoardHost.h>
#include <UIKit/UIScreen.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include <functional>
#include <string>
#include <vector>

using testsupport::nodesOf;
using testsupport::TemporaryDeviceRoot;

namespace {

using nlohmann::json;

class HostCommandTest : public ::testing::Test {
protected:
    TemporaryDeviceRoot root;
    SpringBoardHost host;
    HostRunLoop loop{host.window()};
    ControlChannel channel{loop};
    const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat height = UIScreen::mainScreen()->bounds().size.height;

    void SetUp() override {
        host.registerCommands(channel);
        host.launch();
    }

    json send(const std::string& line) {
        json answer = channel.handleLine(line);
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
    // The system wallpaper lies under the home screen, which is shown.
    ASSERT_EQ(tree["subviews"].size(), 2u);
    EXPECT_EQ(tree["subviews"][0]["class"], "SBWallpaperView");
    EXPECT_FALSE(tree["subviews"][0]["image"].is_null());
    EXPECT_EQ(tree["subviews"][1]["class"], "SBRootFolderView");
    EXPECT_EQ(tree["subviews"][1]["hidden"], false);
}

TEST_F(HostCommandTest, PageScrollsToAPageThatExists) {
    struct Case {
        const char* name;
        std::string line;
        json answer;
        CGFloat offset;
    };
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
        EXPECT_EQ(view->pageControl()->currentPage(), static_cast<int64_t>(c.offset / width));
    }
}

TEST_F(HostCommandTest, ASwipePagesTheHomeScreenAndTheDotsFollow) {
    const json answer = send(R"({"cmd":"swipe","from":[300,400],"to":[60,400],"seconds":0.3})");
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
    for (int pages = 3; pages >= 1; --pages) {
        SCOPED_TRACE(pages);
        EXPECT_EQ(send(R"({"cmd":"remove-page"})"), (json{{"ok", true}, {"pages", pages}}));
    }
    EXPECT_EQ(send(R"({"cmd":"remove-page"})"),
              (json{{"ok", false}, {"error", "the home screen keeps at least one page"}}));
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
    EXPECT_EQ(send("{\"cmd\":\"page\",")["ok"], false);
    EXPECT_EQ(send(R"({"cmd":"dump"})")["ok"], true);
}

} // namespace
