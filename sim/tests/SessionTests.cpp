// The device session (`lumiora-sim boot`) end to end: SpringBoard launching the Settings app by
// its icon, a pane opened from its bundle, the home screen coming back, resprings, dying hosts
// started again; and tweaks that misbehave at their start (loop, pause, print, fork and abort),
// hosts that stop, a session that is killed: the session always answers, safe mode names the
// library, and what the user set stays as it was.
#include <testing/Deadline.h>
#include <testing/HostFiles.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>
#include <testing/ViewTree.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

namespace fs = std::filesystem;
using nlohmann::json;

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const fs::path kTweaks = "var/jb/Library/MobileSubstrate/DynamicLibraries";
const std::string kSafeModeText = "Safe Mode: tweaks are off until the next respring";
const std::string kSpringBoard = "com.apple.springboard";
const std::string kSettings = "com.apple.Preferences";
// The start deadline of the tests whose tweaks never let a host start: long enough for a host
// that does start on a loaded machine under the sanitizers, short enough to wait for twice.
const std::string kStartDeadline = "8";
// Two starts that reach the deadline, then one that succeeds, with room for a loaded machine.
constexpr auto kThroughSafeMode = seconds(2 * 8 + 40);

// An injection filter naming `bundles`.
std::string filterFor(const std::vector<std::string>& bundles) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>Filter</key><dict><key>Bundles</key><array>";
    for (const std::string& bundle : bundles)
        xml += "<string>" + bundle + "</string>";
    return xml + "</array></dict></dict></plist>\n";
}

// A process runs: it exists and is no zombie.
bool isRunning(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Every file of the user's settings and wallpapers, by path, with its bytes.
std::map<std::string, std::string> userData(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const char* folder : {"var/mobile/Library/Preferences", "var/NUV/Zentrova/Lumiora"}) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder, error))
            if (entry.is_regular_file())
                files[entry.path().string()] = readHostFile(entry.path()).value_or("");
    }
    return files;
}

// A hidden view returns before its children are visited, so text anywhere under it counts as not
// shown. The text must match whole, not in part: a label "General Settings" would not answer for
// "General". A view without subviews yields an empty array, which ends the recursion.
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

// Counts the lines that begin with the prefix and a space, so "init" does not also count a line
// that starts with "initial". A file that is not there yet gives 0, since the first read fails at
// once.
int countLines(const fs::path& file, const std::string& prefix) {
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.starts_with(prefix + " ");
    return count;
}

// A device with the probe tweak and a sample pane, not yet booted.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimResult installed = SimProcess::install(root.path());
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        std::ofstream(root / kTweaks / "Probe.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>Filter</key><dict><key>Bundles</key><array>"
               "<string>com.apple.springboard</string></array></dict></dict></plist>\n";
        fs::copy_file(SESSION_PROBE_TWEAK, root / kTweaks / "Probe.dylib");

        addPane("Sample", SAMPLE_PANE_LIBRARY, "SamplePaneController", "Sample Pane");
    }

    // A settings bundle `name` with `library` as its executable, and its Settings row `label`.
    void addPane(const std::string& name, const fs::path& library, const std::string& principal,
                 const std::string& label) {
        const std::string devicePath = "/var/jb/Library/PreferenceBundles/" + name + ".bundle";
        const fs::path bundle = root / devicePath.substr(1);
        fs::create_directories(bundle);
        fs::copy_file(library, bundle / name);
        std::ofstream(bundle / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleExecutable</key><string>"
            << name << "</string><key>NSPrincipalClass</key><string>" << principal
            << "</string></dict></plist>\n";
        std::ofstream(root / "var/jb/Library/PreferenceLoader/Preferences" / (name + ".plist"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>entry</key><dict><key>cell</key><string>PSLinkCell</string>"
               "<key>bundle</key><string>"
            << name << "</string><key>label</key><string>" << label
            << "</string><key>isController</key><true/><key>bundlePath</key><string>" << devicePath
            << "</string></dict></dict></plist>\n";
    }

    void TearDown() override {
        // Helpers a tweak forked are no host: nothing ends them but this.
        std::ifstream pids(children);
        for (int pid; pids >> pid;)
            ::kill(pid, SIGKILL);
    }

    void boot(const std::vector<std::string>& options = {}) {
        session = SimProcess::boot(root.path(),
                                   {"SESSION_PROBE_RECORD=" + record.string(),
                                    "MISBEHAVING_CHILDREN=" + children.string()},
                                   options);
        ASSERT_TRUE(session);
    }

    // Installs the misbehaving tweak `way` (MisbehavingTweak.cpp) as Bad.dylib for `bundle`.
    void addBadTweak(const std::string& way, const std::string& bundle) {
        std::ofstream(root / kTweaks / "Bad.plist") << filterFor({bundle});
        fs::copy_file(fs::path(MISBEHAVING_TWEAKS) / ("libsim_tweak_" + way + ".so"),
                      root / kTweaks / "Bad.dylib");
    }
    // The settings and wallpapers as a session without a misbehaving tweak leaves them (the
    // tweak records the home screen's pages at its start).
    std::map<std::string, std::string> userDataOfANormalSession() {
        boot();
        EXPECT_EQ(ask({{"cmd", "quit"}})["ok"], true);
        EXPECT_EQ(session->wait(seconds(30)), 0) << session->log();
        fs::remove(record);
        return userData(root.path());
    }
    void removeBadTweak() {
        fs::remove(root / kTweaks / "Bad.plist");
        fs::remove(root / kTweaks / "Bad.dylib");
    }

    json ask(const json& command, std::chrono::milliseconds timeout = SimProcess::kDefaultTimeout) {
        auto answer = session->request(command, timeout);
        EXPECT_TRUE(answer) << command.dump() << " got " << session->lastLine() << "\n"
                            << session->log();
        return answer ? *answer : json();
    }
    json frontmost(std::chrono::milliseconds timeout = SimProcess::kDefaultTimeout) {
        return ask({{"cmd", "frontmost"}}, timeout);
    }
    bool showsOnScreen(const std::string& text) { return showsText(screen(), text); }
    json screen() { return ask({{"cmd", "dump"}})["tree"]; }

    // Kills the foreground SpringBoard and waits for the session to start another.
    int killSpringBoard() {
        const int pid = frontmost()["pid"];
        ::kill(pid, SIGKILL);
        // A loaded machine may take seconds to start a host again.
        json now;
        if (waitUntil(
                [&] {
                    now = frontmost();
                    return now["pid"] != pid && now["bundle"] == kSpringBoard;
                },
                seconds(20)))
            return now["pid"];
        ADD_FAILURE() << "SpringBoard was not started again\n" << session->log();
        return pid;
    }
    // Kills the host in front and waits until the home screen is in front again.
    void killSettings(int pid) {
        ::kill(pid, SIGKILL);
        EXPECT_TRUE(waitUntil([&] { return frontmost()["bundle"] == kSpringBoard; }, seconds(20)))
            << session->log();
    }

    TemporaryDirectory root{"lumsim-session"};
    fs::path record = root / "probe.txt";
    fs::path children = root / "children.txt";
    std::unique_ptr<SimProcess> session;
};

// The same device, booted.
class SessionTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        boot();
    }
};

TEST_F(SessionTest, SettingsIconOpensTheListAPaneFromItsBundleThenHomeAndRespring) {
    json start = frontmost();
    EXPECT_EQ(start["bundle"], "com.apple.springboard");
    const int springBoard = start["pid"];
    // The one appearance so far is the home screen shown by the boot.
    EXPECT_EQ(countLines(record, "viewWillAppear"), 1);

    json tap = ask({{"cmd", "tap"}, {"text", "Settings"}});
    // The tap is aimed at the label's text, but the answer names the icon view that holds it.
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
    // Boot was the first appearance and the return from Settings the second. The same SpringBoard
    // process recorded both.
    EXPECT_EQ(countLines(record, "viewWillAppear"), 2);

    // The tweak's filter names SpringBoard: it was loaded once, and not into Settings.
    EXPECT_EQ(countLines(record, "init"), 1);
    json respring = ask({{"cmd", "respring"}});
    EXPECT_EQ(respring["ok"], true);
    EXPECT_NE(respring["pid"], springBoard);
    EXPECT_EQ(frontmost()["pid"], respring["pid"]);
    // Read right after the answer, without polling, so the respring must not answer before the new
    // SpringBoard has loaded the tweak.
    EXPECT_EQ(countLines(record, "init"), 2);
    // Two resprings in quick succession still load the tweak, 1 + 2 = 3 loads in all, so those
    // asked for do not lead to safe mode as deaths do.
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
TEST_F(SessionTest, HomeOverTheHomeScreenTurnsBackToItsFirstPageAndFromAnAppKeepsThePage) {
    const auto page = [&] {
        ask({{"cmd", "wait-idle"}});
        const json tree = screen();
        const json* scroll = testsupport::findClass(tree, "SBIconScrollView");
        EXPECT_TRUE(scroll);
        return scroll ? int((*scroll)["scroll"]["contentOffset"][0].get<double>() / 390 + 0.5) : -1;
    };
    ask({{"cmd", "page"}, {"index", 2}});
    ASSERT_EQ(page(), 2);
    // From an application, home shows the page it was opened from.
    ask({{"cmd", "open-app"}, {"bundle", "com.apple.Preferences"}});
    ask({{"cmd", "home"}});
    EXPECT_EQ(frontmost()["bundle"], "com.apple.springboard");
    EXPECT_EQ(page(), 2);
    // Over the home screen it turns back to the first page, and there it stays.
    ask({{"cmd", "home"}});
    EXPECT_EQ(page(), 0);
    ask({{"cmd", "home"}});
    EXPECT_EQ(page(), 0);
}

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

// On a phone the home screen stays upright while applications turn: one running turns at once,
// one started later starts turned.
TEST_F(SessionTest, OnAPhoneApplicationsTurnAndTheHomeScreenStaysUpright) {
    json turned = ask({{"cmd", "rotate"}, {"orientation", "landscape-left"}});
    EXPECT_EQ(turned["orientation"], "portrait") << turned.dump();
    EXPECT_EQ(screen()["frame"], json({0.0, 0.0, 390.0, 844.0}));
    ask({{"cmd", "tap"}, {"text", "Settings"}});
    ASSERT_EQ(frontmost()["bundle"], "com.apple.Preferences");
    EXPECT_EQ(screen()["frame"], json({0.0, 0.0, 844.0, 390.0})) << "started turned";
    EXPECT_TRUE(showsText(screen(), "General"));
    turned = ask({{"cmd", "rotate"}, {"orientation", "portrait"}});
    EXPECT_EQ(turned["orientation"], "portrait");
    EXPECT_EQ(screen()["frame"], json({0.0, 0.0, 390.0, 844.0}));
    turned = ask({{"cmd", "rotate"}, {"orientation", "landscape-right"}});
    EXPECT_EQ(turned["orientation"], "landscape-right") << "the one in front turns at once";
    EXPECT_EQ(screen()["frame"], json({0.0, 0.0, 844.0, 390.0}));
    EXPECT_EQ(ask({{"cmd", "home"}})["ok"], true);
    EXPECT_EQ(screen()["frame"], json({0.0, 0.0, 390.0, 844.0}));
    EXPECT_EQ(ask({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(session->wait(), 0) << session->log();
}

TEST_F(SessionTest, AnApplicationWithoutAHostIsAPlainScreenWithItsName) {
    json notes = ask({{"cmd", "open-app"}, {"bundle", "com.apple.mobilenotes"}});
    EXPECT_EQ(notes["bundle"], "com.apple.mobilenotes");
    EXPECT_EQ(frontmost()["bundle"], "com.apple.mobilenotes");
    EXPECT_TRUE(showsText(screen(), "Notes"));
    // Without a bundle the command is refused with an ordinary answer, and the session goes on to
    // serve the next request.
    EXPECT_EQ(ask({{"cmd", "open-app"}})["ok"], false);
    ask({{"cmd", "home"}});
    EXPECT_EQ(frontmost()["bundle"], "com.apple.springboard");
    EXPECT_EQ(countLines(record, "viewWillAppear"), 2);
}

TEST_F(SessionTest, DeadHostsComeBackAndKillsFromOutsideBringNoSafeMode) {
    // A Settings app that dies leaves the home screen in front.
    ask({{"cmd", "open-app"}, {"bundle", kSettings}});
    const int settings = frontmost()["pid"];
    killSettings(settings);
    EXPECT_TRUE(session->waitForLog("Preferences (pid " + std::to_string(settings) +
                                    ") ended: killed by signal 9"))
        << session->log();

    // Two SIGKILLs from outside within 30 s of the start: no tweak did that.
    const int first = frontmost()["pid"];
    killSpringBoard();
    EXPECT_TRUE(session->waitForLog("SpringBoard (pid " + std::to_string(first) +
                                    ") ended: killed by signal 9"))
        << session->log();
    killSpringBoard();
    EXPECT_FALSE(showsOnScreen(kSafeModeText)) << session->log();
    EXPECT_EQ(countLines(record, "init"), 3);
    EXPECT_EQ(session->log().find("safe mode"), std::string::npos) << session->log();
}

// A host that died is never handed a command: open-app of it starts it anew, however soon after
// its death.
TEST_F(SessionTest, OpeningAnApplicationWhoseHostJustDiedStartsItAnew) {
    // A loaded machine may take seconds to start a host: the waits allow for it.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const json opened = ask({{"cmd", "open-app"}, {"bundle", kSettings}}, seconds(30));
        ASSERT_EQ(opened["ok"], true) << opened.dump() << session->log();
        const int pid = opened["pid"];
        ask({{"cmd", "home"}});
        ::kill(pid, SIGKILL);
        // Dead, but not yet reaped by the session.
        ASSERT_TRUE(waitUntil([&] { return !isRunning(pid); }, seconds(10)));
        const json again = ask({{"cmd", "open-app"}, {"bundle", kSettings}}, seconds(30));
        ASSERT_EQ(again["ok"], true) << again.dump() << session->log();
        EXPECT_NE(again["pid"], pid);
        EXPECT_TRUE(isRunning(again["pid"]));
        EXPECT_EQ(ask({{"cmd", "ping"}}), (json{{"ok", true}}));
        ask({{"cmd", "home"}});
    }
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
    killSettings(settings);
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

// A tweak that never lets its host start, or kills it at its start. The start deadline or the
// crash is a death at the start; the second one brings safe mode, which names the library; the
// next respring without the tweak is normal; nothing the user set changes.
struct BadStart {
    const char* way;
    // What the session's log says of each death.
    const char* death;
};
void PrintTo(const BadStart& start, std::ostream* out) {
    *out << start.way;
}
const BadStart kBadStarts[] = {
    {"loops", "did not start within the start deadline of 8 s: ended it"},
    {"pauses", "did not start within the start deadline of 8 s: ended it"},
    {"forks_aborts", "ended: killed by signal 6"},
};

class BadStartTest : public DeviceTest, public ::testing::WithParamInterface<BadStart> {};

TEST_P(BadStartTest, SpringBoardComesBackInSafeModeNamingTheLibrary) {
    const auto before = userDataOfANormalSession();
    addBadTweak(GetParam().way, kSpringBoard);
    const auto began = Clock::now();
    boot({"--start-deadline", kStartDeadline});
    // The first answer waits for SpringBoard: two starts that fail, then safe mode.
    const json front =
        frontmost(std::chrono::duration_cast<std::chrono::milliseconds>(kThroughSafeMode));
    EXPECT_EQ(front["bundle"], kSpringBoard) << front.dump() << session->log();
    EXPECT_LT(Clock::now() - began, kThroughSafeMode);
    EXPECT_TRUE(session->waitForLog(GetParam().death)) << session->log();
    EXPECT_TRUE(session->waitForLog(
        "SpringBoard died 2 times in a row within 30 s of its start (/var/jb/Library/"
        "MobileSubstrate/DynamicLibraries/Bad.dylib was loading): starting SpringBoard in safe "
        "mode"))
        << session->log();
    EXPECT_TRUE(showsOnScreen(kSafeModeText));
    EXPECT_TRUE(showsOnScreen("Bad.dylib was loading when SpringBoard died"));
    // Nothing was injected, the probe neither.
    EXPECT_EQ(countLines(record, "init"), 0);
    EXPECT_EQ(ask({{"cmd", "ping"}}), (json{{"ok", true}}));

    removeBadTweak();
    EXPECT_EQ(ask({{"cmd", "respring"}}, seconds(30))["ok"], true) << session->log();
    EXPECT_FALSE(showsOnScreen(kSafeModeText));
    EXPECT_EQ(countLines(record, "init"), 1);
    EXPECT_EQ(frontmost()["pid"], ask({{"cmd", "frontmost"}})["pid"]);
    EXPECT_EQ(ask({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(session->wait(seconds(30)), 0) << session->log();
    EXPECT_EQ(userData(root.path()), before);
}

TEST_P(BadStartTest, SettingsThatCannotStartBringsSafeModeNamingTheLibrary) {
    const auto before = userDataOfANormalSession();
    addBadTweak(GetParam().way, kSettings);
    boot({"--start-deadline", kStartDeadline});
    const int springBoard = frontmost()["pid"];
    const auto open = [&] {
        return ask({{"cmd", "open-app"}, {"bundle", kSettings}},
                   std::chrono::duration_cast<std::chrono::milliseconds>(kThroughSafeMode));
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto began = Clock::now();
        const json refused = open();
        EXPECT_EQ(refused.value("ok", true), false) << refused.dump();
        EXPECT_NE(refused.value("error", "").find("Preferences (pid "), std::string::npos)
            << refused.dump();
        if (std::string(GetParam().way) != "forks_aborts") {
            EXPECT_NE(refused.value("error", "").find(GetParam().death), std::string::npos)
                << refused.dump();
            EXPECT_GE(Clock::now() - began, seconds(8));
        }
        EXPECT_LT(Clock::now() - began, kThroughSafeMode);
    }
    EXPECT_TRUE(session->waitForLog("Preferences died 2 times in a row within 30 s of its start "
                                    "(/var/jb/Library/MobileSubstrate/DynamicLibraries/Bad.dylib "
                                    "was loading)"))
        << session->log();
    // SpringBoard came back in safe mode, and Settings now starts with nothing injected.
    const json front = frontmost(seconds(30));
    EXPECT_EQ(front["bundle"], kSpringBoard);
    EXPECT_NE(front["pid"], springBoard);
    EXPECT_TRUE(showsOnScreen(kSafeModeText));
    EXPECT_TRUE(showsOnScreen("Bad.dylib was loading when Preferences died"));
    const json opened = open();
    EXPECT_EQ(opened["ok"], true) << opened.dump() << session->log();
    EXPECT_TRUE(showsOnScreen("General"));

    ask({{"cmd", "home"}});
    removeBadTweak();
    EXPECT_EQ(ask({{"cmd", "respring"}}, seconds(30))["ok"], true) << session->log();
    EXPECT_FALSE(showsOnScreen(kSafeModeText));
    EXPECT_EQ(ask({{"cmd", "open-app"}, {"bundle", kSettings}})["ok"], true);
    EXPECT_EQ(ask({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(session->wait(seconds(30)), 0) << session->log();
    EXPECT_EQ(userData(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, BadStartTest, ::testing::ValuesIn(kBadStarts),
                         [](const auto& info) { return std::string(info.param.way); });

// What a tweak prints goes to the log, after its host's name, and never into the channel: every
// answer is the one to its own command and nothing printed is taken for an event.
class PrintingTweakTest : public DeviceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PrintingTweakTest, AnswersStayInStepAndThePrintsAreLog) {
    const std::string bundle = GetParam();
    addBadTweak("prints", bundle);
    boot();
    json front = frontmost();
    EXPECT_EQ(front["bundle"], kSpringBoard) << front.dump();
    if (bundle == kSettings) {
        const json opened = ask({{"cmd", "open-app"}, {"bundle", kSettings}});
        EXPECT_EQ(opened["ok"], true) << opened.dump();
        front = frontmost();
        EXPECT_EQ(front["bundle"], kSettings);
        EXPECT_EQ(front["pid"], opened["pid"]);
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(ask({{"cmd", "ping"}}), (json{{"ok", true}}));
        EXPECT_EQ(frontmost(), front);
        EXPECT_TRUE(ask({{"cmd", "dump"}}).contains("tree"));
    }
    const std::string host = bundle == kSettings ? "Preferences" : "SpringBoard";
    const std::string prefix = host + "[" + std::to_string(front["pid"].get<int>()) + "] stdout: ";
    EXPECT_TRUE(session->waitForLog(prefix + R"({"ok":true,"printed":"by a tweak"})"))
        << session->log();
    EXPECT_TRUE(
        session->waitForLog(prefix + R"({"event":"open-app","bundle":"com.apple.mobilenotes"})"))
        << session->log();
    EXPECT_TRUE(session->waitForLog(prefix + R"({"ok":false})")) << session->log();
    // The printed event opened nothing.
    EXPECT_EQ(frontmost()["bundle"], bundle);
    EXPECT_EQ(ask({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(session->wait(seconds(30)), 0) << session->log();
    // The last line, without its newline, is written when the host ends.
    EXPECT_NE(session->log().find(prefix + "unfinished\n"), std::string::npos) << session->log();
}

INSTANTIATE_TEST_SUITE_P(Hosts, PrintingTweakTest, ::testing::Values(kSpringBoard, kSettings),
                         [](const auto& info) {
                             return info.param == kSettings ? std::string("Settings")
                                                            : std::string("SpringBoard");
                         });

// A stopped host (SIGSTOP, a debugger) is answered within the request deadline, ended, and its
// death is not the tweaks': twice in a row brings no safe mode.
class StoppedHostTest : public DeviceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(StoppedHostTest, IsAnsweredWithinTheRequestDeadlineAndEnded) {
    const std::string bundle = GetParam();
    const std::string host = bundle == kSettings ? "Preferences" : "SpringBoard";
    boot({"--request-deadline", "2"});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (bundle == kSettings) ask({{"cmd", "open-app"}, {"bundle", kSettings}});
        const int pid = frontmost()["pid"];
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        const auto began = Clock::now();
        const json answer = ask({{"cmd", "dump"}}, seconds(30));
        const auto took = Clock::now() - began;
        EXPECT_EQ(answer, (json{{"ok", false},
                                {"error", host + " (pid " + std::to_string(pid) +
                                              ") did not answer within the request deadline of "
                                              "2 s: ended it"}}));
        EXPECT_GE(took, seconds(2));
        // The deadline and the time to notice it; the home screen comes back after the answer.
        EXPECT_LT(took, seconds(5));
        EXPECT_TRUE(waitUntil([&] { return !isRunning(pid); }, seconds(2)));
        const json front = frontmost(seconds(30));
        EXPECT_EQ(front["bundle"], kSpringBoard);
        EXPECT_NE(front["pid"], pid);
    }
    EXPECT_FALSE(showsOnScreen(kSafeModeText)) << session->log();
}

INSTANTIATE_TEST_SUITE_P(Hosts, StoppedHostTest, ::testing::Values(kSpringBoard, kSettings),
                         [](const auto& info) {
                             return info.param == kSettings ? std::string("Settings")
                                                            : std::string("SpringBoard");
                         });

// A helper a tweak forks holds nothing of its host's: a respring ends the host by its quit at
// once, with no "did not quit", and the helper lives on.
TEST_F(DeviceTest, ARespringIsNotHeldUpByAHelperATweakForked) {
    addBadTweak("forks", kSpringBoard);
    boot();
    const int before = frontmost()["pid"];
    const json respring = ask({{"cmd", "respring"}}, seconds(30));
    EXPECT_EQ(respring["ok"], true) << respring.dump();
    EXPECT_NE(respring["pid"], before);
    EXPECT_EQ(ask({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(session->wait(seconds(30)), 0) << session->log();
    EXPECT_EQ(session->log().find("did not quit"), std::string::npos) << session->log();
    std::ifstream pids(children);
    int helper = 0;
    ASSERT_TRUE(pids >> helper);
    EXPECT_TRUE(isRunning(helper));
}

// A settings bundle that kills Settings as it loads is named as a tweak is.
TEST_F(DeviceTest, ABundleThatKillsSettingsAsItLoadsIsNamedBySafeMode) {
    addPane("Crash", fs::path(MISBEHAVING_TWEAKS) / "libsim_tweak_forks_aborts.so",
            "CrashPaneController", "Crash Pane");
    boot();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const json opened = ask({{"cmd", "open-app"}, {"bundle", kSettings}});
        ASSERT_EQ(opened["ok"], true) << opened.dump();
        const json tap = ask({{"cmd", "tap"}, {"text", "Crash Pane"}}, seconds(30));
        EXPECT_EQ(tap,
                  (json{{"ok", false},
                        {"error", "Preferences (pid " + std::to_string(opened["pid"].get<int>()) +
                                      ") ended before it answered"}}));
    }
    EXPECT_TRUE(
        session->waitForLog("Preferences died 2 times in a row within 30 s of its start "
                            "(/var/jb/Library/PreferenceBundles/Crash.bundle/Crash was loading)"))
        << session->log();
    EXPECT_EQ(frontmost(seconds(30))["bundle"], kSpringBoard);
    EXPECT_TRUE(showsOnScreen("Crash was loading when Preferences died"));
}

// Hosts end with their session, even when it is killed and cannot end them itself.
TEST_F(SessionTest, KillingTheSessionEndsItsHostsWithinTwoSeconds) {
    const int springBoard = frontmost()["pid"];
    const json settings = ask({{"cmd", "open-app"}, {"bundle", kSettings}});
    ASSERT_EQ(settings["ok"], true);
    ASSERT_TRUE(isRunning(springBoard));
    ASSERT_TRUE(isRunning(settings["pid"]));
    ASSERT_EQ(::kill(session->pid(), SIGKILL), 0);
    EXPECT_TRUE(waitUntil([&] { return !isRunning(springBoard) && !isRunning(settings["pid"]); },
                          seconds(2)));
}

// SpringBoard that dies at every start: the session answers the command in flight, then gives up
// with one line and status 1.
TEST_F(SessionTest, GivingUpAnswersTheCommandThenExitsWithStatusOne) {
    ASSERT_EQ(frontmost()["bundle"], kSpringBoard);
    const fs::path springBoard = root / "System/Library/CoreServices/SpringBoard.app/SpringBoard";
    fs::remove(springBoard);
    std::ofstream(springBoard) << "#!/bin/sh\nexit 3\n";
    fs::permissions(springBoard, fs::perms::owner_all);
    const json answer = ask({{"cmd", "respring"}}, seconds(60));
    EXPECT_EQ(answer,
              (json{{"ok", false},
                    {"error", "SpringBoard died 5 times in a row at its start; giving up"}}));
    EXPECT_EQ(session->wait(seconds(30)), 1);
    EXPECT_TRUE(session->waitForLog("starting SpringBoard in safe mode")) << session->log();
    EXPECT_TRUE(session->waitForLog(
        "lumiora-sim: SpringBoard died 5 times in a row at its start; giving up"))
        << session->log();
}

} // namespace
