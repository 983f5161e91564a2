// The device session (`lumiora-sim boot`) end to end: SpringBoard launching the Settings app by
// its icon, a pane opened from its bundle, the home screen coming back, resprings, and a dying
// SpringBoard started again and, when it keeps dying, in safe mode.
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testsupport;

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kTweaks = "var/jb/Library/MobileSubstrate/DynamicLibraries";
const std::string kSafeModeText = "Safe Mode: tweaks are off until the next respring";

bool showsText(const json& node, const std::string& text) {
    if (node.value("hidden", false)) return false;
    if (node.contains("text") && node["text"] == text) return true;
    for (const json& child : node.value("subviews", json::array()))
        if (showsText(child, text)) return true;
    return false;
}

// The background of the first table view in the tree ("#RRGGBBAA"), or "" when there is none.
std::string tableBackground(const json& node) {
    if (node.value("class", "") == "UITableView") return node.value("backgroundColor", "");
    for (const json& child : node.value("subviews", json::array()))
        if (std::string found = tableBackground(child); !found.empty()) return found;
    return "";
}

int countLines(const fs::path& file, const std::string& prefix) {
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.starts_with(prefix + " ");
    return count;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimResult installed = SimProcess::install(root.path());
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        std::ofstream(root / kTweaks / "Probe.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>Filter</key><dict><key>Bundles</key><array>"
               "<string>com.apple.springboard</string></array></dict></dict></plist>\n";
        fs::copy_file(SESSION_PROBE_TWEAK, root / kTweaks / "Probe.dylib");

        const fs::path bundle = root / "var/jb/Library/PreferenceBundles/Sample.bundle";
        fs::create_directories(bundle);
        fs::copy_file(SAMPLE_PANE_LIBRARY, bundle / "Sample");
        std::ofstream(bundle / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleExecutable</key><string>Sample</string>"
               "<key>NSPrincipalClass</key><string>SamplePaneController</string>"
               "</dict></plist>\n";
        std::ofstream(root / "var/jb/Library/PreferenceLoader/Preferences/Sample.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>entry</key><dict><key>cell</key><string>PSLinkCell</string>"
               "<key>bundle</key><string>Sample</string>"
               "<key>label</key><string>Sample Pane</string>"
               "<key>isController</key><true/>"
               "<key>bundlePath</key><string>/var/jb/Library/PreferenceBundles/Sample.bundle"
               "</string></dict></dict></plist>\n";

        session = SimProcess::boot(root.path(), {"SESSION_PROBE_RECORD=" + record.string()});
        ASSERT_TRUE(session);
    }

    json ask(const json& command) {
        auto answer = session->request(command);
        EXPECT_TRUE(answer) << command.dump() << " got " << session->lastLine() << "\n"
                            << session->log();
        return answer ? *answer : json();
    }
    json frontmost() { return ask({{"cmd", "frontmost"}}); }
    json screen() { return ask({{"cmd", "dump"}})["tree"]; }

    // Kills the foreground SpringBoard and waits for the session to start another.
    int killSpringBoard() {
        const int pid = frontmost()["pid"];
        ::kill(pid, SIGKILL);
        // A loaded machine may take seconds to start a host again.
        for (int i = 0; i < 400; ++i) {
            json now = frontmost();
            if (now["pid"] != pid && now["bundle"] == "com.apple.springboard") return now["pid"];
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "SpringBoard was not started again\n" << session->log();
        return pid;
    }

    TemporaryDirectory root{"lumsim-session"};
    fs::path record = root / "probe.txt";
    std::unique_ptr<SimProcess> session;
};

TEST_F(SessionTest, SettingsIconOpensTheListAPaneFromItsBundleThenHomeAndRespring) {
    json start = frontmost();
    EXPECT_EQ(start["bundle"], "com.apple.springboard");
    const int springBoard = start["pid"];
    EXPECT_EQ(countLines(record, "viewWillAppear"), 1);

    json tap = ask({{"cmd", "tap"}, {"text", "Settings"}});
    EXPECT_EQ(tap["view"], "SBIconView") << tap.dump();
    json settings = frontmost();
    EXPECT_EQ(settings["bundle"], "com.apple.Preferences");
    EXPECT_NE(settings["pid"], springBoard);
    json list = screen();
    EXPECT_TRUE(showsText(list, "Settings"));
    EXPECT_TRUE(showsText(list, "General"));
    EXPECT_TRUE(showsText(list, "Sample Pane"));

    json row = ask({{"cmd", "tap"}, {"text", "Sample Pane"}});
    EXPECT_EQ(row["target"], "UILabel") << row.dump();
    // The pane slides in on the clock.
    EXPECT_EQ(ask({{"cmd", "wait-idle"}})["idle"], true);
    EXPECT_TRUE(showsText(screen(), "Sample pane content"));

    EXPECT_EQ(ask({{"cmd", "home"}})["ok"], true);
    EXPECT_EQ(frontmost()["bundle"], "com.apple.springboard");
    EXPECT_FALSE(showsText(screen(), "Sample pane content"));
    EXPECT_EQ(countLines(record, "viewWillAppear"), 2);

    // The tweak's filter names SpringBoard: it was loaded once, and not into Settings.
    EXPECT_EQ(countLines(record, "init"), 1);
    json respring = ask({{"cmd", "respring"}});
    EXPECT_EQ(respring["ok"], true);
    EXPECT_NE(respring["pid"], springBoard);
    EXPECT_EQ(frontmost()["pid"], respring["pid"]);
    EXPECT_EQ(countLines(record, "init"), 2);
    EXPECT_EQ(ask({{"cmd", "respring"}})["ok"], true);
    EXPECT_EQ(countLines(record, "init"), 3);

    // Settings kept running through the resprings and comes back where it was.
    json again = ask({{"cmd", "open-app"}, {"bundle", "com.apple.Preferences"}});
    EXPECT_EQ(again["pid"], settings["pid"]);
    EXPECT_TRUE(showsText(screen(), "Sample pane content"));

    EXPECT_EQ(ask({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(session->wait(), 0) << session->log();
}

// The swipe up from the bottom edge is the system's: Settings, its own process, never sees it,
// and the session goes home; one that does not rise far enough leaves Settings in front.
TEST_F(SessionTest, ASwipeUpFromTheBottomEdgeOfAnApplicationGoesHome) {
    ask({{"cmd", "tap"}, {"text", "Settings"}});
    ASSERT_EQ(frontmost()["bundle"], "com.apple.Preferences");
    const double bottom = 844 - 4;
    json shortSwipe = ask(
        {{"cmd", "swipe"}, {"from", {195, bottom}}, {"to", {195, bottom - 30}}, {"seconds", 0.2}});
    EXPECT_EQ(shortSwipe["home"], false) << shortSwipe.dump();
    EXPECT_EQ(frontmost()["bundle"], "com.apple.Preferences");
    json swipe =
        ask({{"cmd", "swipe"}, {"from", {195, bottom}}, {"to", {195, 400}}, {"seconds", 0.2}});
    EXPECT_EQ(swipe["home"], true) << swipe.dump();
    EXPECT_EQ(frontmost()["bundle"], "com.apple.springboard");
    EXPECT_TRUE(showsText(screen(), "Settings")) << "the home screen's icons show";
    EXPECT_EQ(ask({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(session->wait(), 0) << session->log();
}

TEST_F(SessionTest, AnApplicationWithoutAHostIsAPlainScreenWithItsName) {
    json notes = ask({{"cmd", "open-app"}, {"bundle", "com.apple.mobilenotes"}});
    EXPECT_EQ(notes["bundle"], "com.apple.mobilenotes");
    EXPECT_EQ(frontmost()["bundle"], "com.apple.mobilenotes");
    EXPECT_TRUE(showsText(screen(), "Notes"));
    EXPECT_EQ(ask({{"cmd", "open-app"}})["ok"], false);
    ask({{"cmd", "home"}});
    EXPECT_EQ(frontmost()["bundle"], "com.apple.springboard");
    EXPECT_EQ(countLines(record, "viewWillAppear"), 2);
}

TEST_F(SessionTest, DeadHostsComeBackAndSpringBoardDyingTwiceAtItsStartGivesSafeMode) {
    // A Settings app that dies leaves the home screen in front.
    ask({{"cmd", "open-app"}, {"bundle", "com.apple.Preferences"}});
    const int settings = frontmost()["pid"];
    ::kill(settings, SIGKILL);
    for (int i = 0; i < 400 && frontmost()["bundle"] != "com.apple.springboard"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(frontmost()["bundle"], "com.apple.springboard");
    EXPECT_TRUE(session->waitForLog("Preferences (pid " + std::to_string(settings) +
                                    ") ended: killed by signal 9"))
        << session->log();

    const int first = frontmost()["pid"];
    const int second = killSpringBoard();
    EXPECT_TRUE(session->waitForLog("SpringBoard (pid " + std::to_string(first) +
                                    ") ended: killed by signal 9"))
        << session->log();
    EXPECT_FALSE(showsText(screen(), kSafeModeText));
    EXPECT_EQ(countLines(record, "init"), 2);

    // The second death within 30 s of its start: nothing is injected any more.
    killSpringBoard();
    (void)second;
    EXPECT_TRUE(session->waitForLog("safe mode")) << session->log();
    EXPECT_TRUE(showsText(screen(), kSafeModeText));
    EXPECT_EQ(countLines(record, "init"), 2);

    ask({{"cmd", "respring"}});
    EXPECT_FALSE(showsText(screen(), kSafeModeText));
    EXPECT_EQ(countLines(record, "init"), 3);
}

TEST_F(SessionTest, TheAppearanceIsTheDevicesAppsRunningAndStartedLaterTakeIt) {
    const std::string light = "#F2F2F7FF", dark = "#000000FF"; // Settings' grouped background
    ask({{"cmd", "open-app"}, {"bundle", "com.apple.Preferences"}});
    EXPECT_EQ(tableBackground(screen()), light);
    ask({{"cmd", "home"}});

    // Set with the home screen in front: Settings, running behind it, takes it too.
    EXPECT_EQ(ask({{"cmd", "appearance"}, {"style", "dark"}}), (json{{"ok", true}}));
    ask({{"cmd", "open-app"}, {"bundle", "com.apple.Preferences"}});
    EXPECT_EQ(tableBackground(screen()), dark);

    // A Settings started anew comes up dark.
    const int settings = frontmost()["pid"];
    ::kill(settings, SIGKILL);
    for (int i = 0; i < 400 && frontmost()["bundle"] != "com.apple.springboard"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ask({{"cmd", "open-app"}, {"bundle", "com.apple.Preferences"}});
    ASSERT_NE(frontmost()["pid"], settings);
    EXPECT_EQ(tableBackground(screen()), dark);

    // A style the hosts refuse changes nothing.
    const json refused = ask({{"cmd", "appearance"}, {"style", "dim"}});
    EXPECT_EQ(refused.value("ok", true), false) << refused.dump();
    EXPECT_EQ(tableBackground(screen()), dark);
    EXPECT_EQ(ask({{"cmd", "appearance"}, {"style", "light"}}), (json{{"ok", true}}));
    EXPECT_EQ(tableBackground(screen()), light);
}

} // namespace
