/*
 * Runs the home screen as a single host, without the device session around it. Each test installs
 * into its own temporary root, launches the host from there, sends it JSON requests and waits for
 * it to end. The tree in a dump answer is what the layout checks walk, with findView and
 * countViews. Install has to come before launch, which gets nothing but the root and has to find
 * everything there.
 */
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace lumsim {

using testsupport::SimProcess;
using testsupport::SimResult;
using testsupport::TemporaryDirectory;

namespace {

namespace fs = std::filesystem;

const fs::path kTweaks = "var/jb/Library/MobileSubstrate/DynamicLibraries";

// Depth-first search of a dumped view tree for the first view of `className`.
const nlohmann::json* findView(const nlohmann::json& view, const std::string& className) {
    // The view itself is tried before its children. The result points into the JSON passed in, so
    // it is valid only as long as that dump is kept.
    if (view.value("class", "") == className) return &view;
    if (view.contains("subviews"))
        for (const nlohmann::json& child : view["subviews"])
            if (const nlohmann::json* found = findView(child, className)) return found;
    return nullptr;
}

// Counts the view itself as well, and goes on below a match, so nested views of the same class are
// each counted.
int countViews(const nlohmann::json& view, const std::string& className) {
    int count = view.value("class", "") == className;
    if (view.contains("subviews"))
        for (const nlohmann::json& child : view["subviews"])
            count += countViews(child, className);
    return count;
}

// A file that cannot be opened reads as an empty string, which then fails the comparison in the
// test.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The real home-screen host, installed from the stage and driven through lumiora-sim.
class SpringBoardLaunchTest : public ::testing::Test {
protected:
    // Returns void because ASSERT needs it. A failed ASSERT leaves only this function, and the
    // calling test carries on.
    void install(const std::vector<std::string>& options) {
        SimResult result = SimProcess::install(root.path(), options);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ASSERT_TRUE(
            fs::is_regular_file(root / "System/Library/CoreServices/SpringBoard.app/SpringBoard"));
    }

    TemporaryDirectory root{"lumsim-springboard"};
};

TEST_F(SpringBoardLaunchTest, DumpShowsTheInstalledScreenAndPagesThenQuitEndsIt) {
    install({"--pages", "4", "--screen", "375.5x812@2"});
    auto sim = SimProcess::launch(root.path());
    ASSERT_TRUE(sim);

    auto dump = sim->request({{"cmd", "dump"}});
    ASSERT_TRUE(dump) << sim->lastLine() << "\n" << sim->log();
    ASSERT_EQ((*dump)["ok"], true) << dump->dump();
    const nlohmann::json& window = (*dump)["tree"];
    EXPECT_EQ(window["class"], "UIWindow");
    // The screen profile from the marker reaches the host through LUM_SCREEN.
    EXPECT_EQ(window["frame"], (nlohmann::json{0.0, 0.0, 375.5, 812.0}));
    // The icon state that install wrote: four pages side by side.
    EXPECT_EQ(countViews(window, "SBIconListView"), 4);
    const nlohmann::json* scroll = findView(window, "SBIconScrollView");
    ASSERT_TRUE(scroll);
    // Pages lie side by side, so the width is 4 * 375.5 = 1502 while the height stays that of one
    // screen.
    EXPECT_EQ((*scroll)["scroll"]["contentSize"], (nlohmann::json{4 * 375.5, 812.0}));

    EXPECT_EQ(sim->request({{"cmd", "quit"}}), (nlohmann::json{{"ok", true}}));
    EXPECT_EQ(sim->wait(), 0) << sim->log();
}

TEST_F(SpringBoardLaunchTest, ClosingInputQuitsTheHost) {
    install({});
    auto sim = SimProcess::launch(root.path());
    ASSERT_TRUE(sim);
    auto dump = sim->request({{"cmd", "dump"}});
    ASSERT_TRUE(dump) << sim->log();
    // Without --pages the install writes three pages.
    EXPECT_EQ(countViews((*dump)["tree"], "SBIconListView"), 3);
    sim->closeInput();
    EXPECT_EQ(sim->wait(), 0) << sim->log();
    // lumiora-sim's own quit was answered too.
    EXPECT_EQ(sim->readLine(), R"({"ok":true})");
}

TEST_F(SpringBoardLaunchTest, HostInjectsTweaksNamingItAndLogsTheBrokenOnes) {
    install({});
    const std::string filter = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Filter</key><dict><key>Bundles</key>
<array><string>com.apple.springboard</string></array></dict></dict></plist>
)";
    std::ofstream(root / kTweaks / "Probe.plist") << filter;
    fs::copy_file(LOADER_PROBE, root / kTweaks / "Probe.dylib");
    // A filter with no library beside it: it matches SpringBoard, so the host tries to load
    // Missing.dylib and fails.
    std::ofstream(root / kTweaks / "Missing.plist") << filter;
    fs::path record = root / "loaded.txt";

    auto sim =
        SimProcess::launch(root.path(), "springboard", {"LOADER_TEST_RECORD=" + record.string()});
    ASSERT_TRUE(sim);
    auto dump = sim->request({{"cmd", "dump"}});
    ASSERT_TRUE(dump) << sim->log();
    EXPECT_EQ((*dump)["ok"], true);
    // The exact text shows that the probe was loaded once, and that the broken entry did not keep
    // it from loading.
    EXPECT_EQ(readText(record), "Probe.dylib\n");
    EXPECT_EQ(sim->quit(), 0);
    // Taken after the host has ended, so that nothing it logs on its way out is missed.
    std::string log = sim->log();
    EXPECT_NE(log.find("SpringBoard["), std::string::npos) << log;
    EXPECT_NE(log.find("/var/jb/Library/MobileSubstrate/DynamicLibraries/Missing.dylib"),
              std::string::npos)
        << log;
}

} // namespace
} // namespace lumsim
