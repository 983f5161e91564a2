// The SpringBoard host as a process, installed into a fresh device root and driven through
// lumiora-sim's control channel. The device has a screen of fractional width, so that the
// profile is seen to reach the host through the device's marker and LUM_SCREEN.
#include <testing/HostFiles.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>
#include <testing/ViewTree.h>

#include <Foundation/PropertyList.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testsupport;
using nlohmann::json;

// Kept relative on purpose: joining a path that starts with a slash onto `root` would discard
// `root`, and SetUp's remove_all would then act on the host's own directory. The same holds for
// kIconState.
const fs::path kTweaks = "var/jb/Library/MobileSubstrate/DynamicLibraries";
// Must agree with the --screen text in SetUp. Its multiples up to three (751, 1126.5) are exact in
// binary, so frames can be compared with plain equality.
constexpr double kWidth = 375.5;
constexpr double kHeight = 812;
const fs::path kIconState = "var/mobile/Library/SpringBoard/IconState.plist";

// The identifier goes into the XML unescaped, so it must contain no markup characters such as & or
// <.
std::string filterFor(const std::string& bundleIdentifier) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Filter</key><dict><key>Bundles</key><array><string>" +
           bundleIdentifier + "</string></array></dict></dict></plist>\n";
}

// A file that cannot be opened gives an empty vector, so a missing record shows up as a failed
// comparison. A newline at the end adds no empty entry.
std::vector<std::string> lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Each test gets its own fixture object, hence its own device root: SetUp installs three pages and
// empties the tweak directory, the test adds its tweaks, and only then launches the host. State
// carries over only between launches within one test.
class SpringBoardEndToEnd : public ::testing::Test {
protected:
    // Declared before `record`, whose initialiser reads it; members are initialised in declaration
    // order.
    TemporaryDirectory root{"springboard-e2e"};
    fs::path record = root / "probe-record.txt";

    void SetUp() override {
        const SimResult installed =
            SimProcess::install(root.path(), {"--pages", "3", "--screen", "375.5x812@2"});
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // half-installed root.
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        // The stage may hold real tweaks; each test decides what is injected.
        fs::remove_all(root / kTweaks);
        // Recreated empty because copy_file in addTweak does not create missing directories.
        fs::create_directories(root / kTweaks);
    }

    // Filter and library share one stem: "Probe" gives Probe.plist and Probe.dylib. The ASSERT
    // inside requires a void return type.
    void addTweak(const std::string& name, const std::string& bundleIdentifier,
                  const fs::path& library) {
        ASSERT_TRUE(writeHostFile(root / kTweaks / (name + ".plist"), filterFor(bundleIdentifier)));
        // Without an overwrite option copy_file throws when the target exists, so a name can be
        // used once per test.
        fs::copy_file(library, root / kTweaks / (name + ".dylib"));
    }

    std::unique_ptr<SimProcess> launch() {
        return SimProcess::launch(
            root.path(), "springboard",
            {"SPRINGBOARD_PROBE_RECORD=" + record.string(),
             std::string("LSAN_OPTIONS=suppressions=") + LUM_LSAN_SUPPRESSIONS});
    }

    // Uses EXPECT because GoogleTest's ASSERT macros cannot be used in a function returning a
    // value. Without an answer the failure is recorded along with the host's log, and a null json
    // is returned.
    json dump(SimProcess& sim) {
        std::optional<json> answer = sim.request({{"cmd", "dump"}});
        EXPECT_TRUE(answer) << sim.lastLine() << "\n" << sim.log();
        if (!answer) return json();
        EXPECT_EQ((*answer)["ok"], true) << answer->dump();
        return (*answer)["tree"];
    }
};

TEST_F(SpringBoardEndToEnd, WithNothingInjectedItsOwnMethodsRunAndThePagesLieSideBySide) {
    auto sim = launch();
    ASSERT_TRUE(sim);
    const json tree = dump(*sim);
    EXPECT_EQ(tree["class"], "UIWindow");
    EXPECT_EQ(tree["frame"], json({0.0, 0.0, kWidth, kHeight}));

    const std::vector<json> roots = nodesOf(tree, "SBRootFolderView");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]["hidden"], false) << "SpringBoard's viewWillAppear: showed the home screen";
    const std::vector<json> controls = nodesOf(tree, "SBPageControl");
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0]["subviews"].size(), 3u)
        << "one dot per page, from SpringBoard's own _pageCountForPageControl";

    const std::vector<json> scrolls = nodesOf(tree, "SBIconScrollView");
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0]["frame"], json({0.0, 0.0, kWidth, kHeight}));
    EXPECT_EQ(scrolls[0]["scroll"]["contentSize"], json({3 * kWidth, kHeight}));
    const json& pages = scrolls[0]["subviews"];
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i]["class"], "SBIconListView");
        // Page i starts at i screen widths: 0, 375.5, then 751. A width rounded to whole points
        // anywhere would shift the later pages.
        EXPECT_EQ(pages[i]["frame"], json({kWidth * i, 0.0, kWidth, kHeight}));
    }
    EXPECT_FALSE(fs::exists(record)) << "nothing was injected";
    EXPECT_EQ(sim->request({{"cmd", "quit"}}), (json{{"ok", true}}));
    EXPECT_EQ(sim->wait(), 0) << sim->log();
}

TEST_F(SpringBoardEndToEnd, AMalformedLineIsAnsweredWithAnErrorAndTheHostGoesOn) {
    auto sim = launch();
    ASSERT_TRUE(sim);
    // Sent as raw text lacking its closing brace, since request() takes a json value, which cannot
    // express broken syntax.
    ASSERT_TRUE(sim->send("{\"cmd\": \"dump\""));
    const std::optional<std::string> answer = sim->readLine();
    ASSERT_TRUE(answer) << sim->log();
    EXPECT_EQ(json::parse(*answer),
              (json{{"ok", false}, {"error", "malformed command: not JSON"}}));
    // Well-formed JSON this time, so the command lookup is what rejects it, not the parser.
    EXPECT_EQ(sim->request({{"cmd", "teleport"}}),
              (json{{"ok", false}, {"error", "unknown command \"teleport\""}}));
    EXPECT_EQ(nodesOf(dump(*sim), "SBIconListView").size(), 3u);
    // Closing the input ends the host through the quit lumiora-sim sends, answered as any other.
    EXPECT_EQ(sim->quit(), 0) << sim->log();
    EXPECT_EQ(sim->readLine(), R"({"ok":true})");
}

TEST_F(SpringBoardEndToEnd, AnInjectedLibrarysInitialisersRunInOrderAfterTheClassesExist) {
    addTweak("Probe", "com.apple.springboard", SPRINGBOARD_PROBE_TWEAK);
    auto sim = launch();
    ASSERT_TRUE(sim);
    // The tree is not needed; waiting for the answer ensures the record is read only once the host
    // is serving commands.
    dump(*sim);
    // Comparing the whole list catches a swapped order, a repeated run and a missing line alike.
    EXPECT_EQ(lines(record),
              (std::vector<std::string>{"Probe.dylib 101 yes", "Probe.dylib 102 yes"}));
    EXPECT_EQ(sim->quit(), 0) << sim->log();
}

TEST_F(SpringBoardEndToEnd, ALibraryForAnotherProcessIsNotLoadedAndBrokenOnesAreLogged) {
    // The same library as Probe under another filter: if it were loaded, its initialisers would
    // run too and disturb the two lines expected below.
    addTweak("Elsewhere", "com.apple.Preferences", SPRINGBOARD_PROBE_TWEAK);
    // Both sort before Probe, so the host must go on past them to load Probe.
    ASSERT_TRUE(writeHostFile(root / kTweaks / "Broken.plist", filterFor("com.apple.springboard")));
    ASSERT_TRUE(writeHostFile(root / kTweaks / "Broken.dylib", "not a shared library"));
    // A filter with no library beside it, unlike Broken, whose library file exists but cannot be
    // loaded.
    ASSERT_TRUE(
        writeHostFile(root / kTweaks / "Missing.plist", filterFor("com.apple.springboard")));
    addTweak("Probe", "com.apple.springboard", SPRINGBOARD_PROBE_TWEAK);

    auto sim = launch();
    ASSERT_TRUE(sim);
    EXPECT_EQ(nodesOf(dump(*sim), "SBIconListView").size(), 3u);
    EXPECT_EQ(lines(record),
              (std::vector<std::string>{"Probe.dylib 101 yes", "Probe.dylib 102 yes"}));
    EXPECT_EQ(sim->quit(), 0) << sim->log();
    // The host's own log, under its name, comes through lumiora-sim's stderr.
    const std::string log = sim->log();
    EXPECT_NE(log.find("SpringBoard["), std::string::npos) << log;
    EXPECT_NE(log.find("Broken.dylib"), std::string::npos) << log;
    EXPECT_NE(log.find("/var/jb/Library/MobileSubstrate/DynamicLibraries/Missing.dylib"),
              std::string::npos)
        << log;
}

TEST_F(SpringBoardEndToEnd, PagesAddedThroughTheChannelPersistAcrossLaunches) {
    auto sim = launch();
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->request({{"cmd", "add-page"}}), (json{{"ok", true}, {"pages", 4}}));
    // The finger travels 240 points left, yet the offset must end at 375.5: the scroll view
    // settles on a page boundary rather than where the finger stopped.
    EXPECT_EQ(sim->request(
                  {{"cmd", "swipe"}, {"from", {300, 400}}, {"to", {60, 400}}, {"seconds", 0.25}}),
              (json{{"ok", true}, {"contentOffset", {kWidth, 0.0}}}));
    EXPECT_EQ(sim->request({{"cmd", "open-app"}}), (json{{"ok", true}}));
    EXPECT_EQ(nodesOf(dump(*sim), "SBRootFolderView")[0]["hidden"], true);
    EXPECT_EQ(sim->request({{"cmd", "home"}}), (json{{"ok", true}}));
    EXPECT_EQ(nodesOf(dump(*sim), "SBRootFolderView")[0]["hidden"], false);
    EXPECT_EQ(sim->quit(), 0) << sim->log();

    // Read after quit() has ended the host, so the file is not still being written.
    const std::optional<std::string> bytes = readHostFile(root / kIconState);
    ASSERT_TRUE(bytes);
    const std::optional<PropertyList> state =
        PropertyList::fromBytes(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    ASSERT_TRUE(state);
    ASSERT_TRUE(state->valueForKey("iconLists"));
    EXPECT_EQ(state->valueForKey("iconLists")->count(), 4u);

    // Same root with no new install, which had asked for three pages, so a count of four can only
    // come from the saved state.
    auto again = launch();
    ASSERT_TRUE(again);
    EXPECT_EQ(nodesOf(dump(*again), "SBIconListView").size(), 4u);
    EXPECT_EQ(again->quit(), 0) << again->log();
}

} // namespace
