/*
 * Starts hosts through the launch command and checks what passes between the test, launch and the
 * host: the start environment, commands and answers as JSON lines, the log on stderr and the exit
 * status. The fixture builds a small device root with a fake host in SpringBoard's place. Some
 * tests keep a SimProcess open and exchange lines with it; others hand the whole of stdin to
 * SimProcess::run and look at the output once it has ended.
 */
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

namespace fs = std::filesystem;

const char* const kSpringBoard = "System/Library/CoreServices/SpringBoard.app/SpringBoard";
const char* const kSettings = "Applications/Preferences.app/Preferences";

std::vector<nlohmann::json> jsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // With exceptions off, a line that is not JSON becomes a discarded value in its place
        // instead of throwing.
        lines.push_back(nlohmann::json::parse(text.substr(start, end - start), nullptr, false));
        // When the last line has no newline, end is the size of the text and start lands beyond
        // it, which ends the loop. For the three characters a, newline, b, start goes 0, 2, 4.
        start = end + 1;
    }
    return lines;
}

// A device root that holds only what launch needs: the marker and, in place of a host, the
// fake host that answers with what it was started with.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(root / ".lumiora-device") << "screen=375.5x812@2\n";
        placeHost(kSpringBoard);
    }

    void placeHost(const fs::path& relative) {
        fs::create_directories((root / relative).parent_path());
        fs::copy_file(SIM_FAKE_HOST, root / relative, fs::copy_options::overwrite_existing);
    }

    TemporaryDirectory root{"lumsim-launch"};
};

TEST_F(LaunchTest, HostStartsWithItsDevicePathRootAndScreen) {
    auto sim = SimProcess::launch(root.path());
    ASSERT_TRUE(sim);
    auto env = sim->request({{"cmd", "env"}});
    ASSERT_TRUE(env) << sim->lastLine() << sim->log();
    EXPECT_EQ((*env)["argv0"], "/System/Library/CoreServices/SpringBoard.app/SpringBoard");
    EXPECT_EQ((*env)["deviceRoot"], root.path().string());
    EXPECT_EQ((*env)["screen"], "375.5x812@2");
    EXPECT_EQ(sim->request({{"cmd", "quit"}}), (nlohmann::json{{"quit", true}}));
    // The fake host ends with 3 after quit; being other than 0, it shows that launch passes the
    // host's status on.
    EXPECT_EQ(sim->wait(), 3);
    EXPECT_NE(sim->log().find("fake host: started"), std::string::npos) << sim->log();
}

TEST_F(LaunchTest, RelativeRootReachesTheHostAsAnAbsolutePath) {
    fs::path relative = root.path().lexically_relative(fs::current_path());
    ASSERT_TRUE(relative.is_relative());
    SimResult result = SimProcess::run({"launch", "--root", relative.string(), "springboard"},
                                       "{\"cmd\":\"env\"}\n");
    auto lines = jsonLines(result.out);
    ASSERT_FALSE(lines.empty()) << result.err;
    // Must equal the absolute path the test knows, with no .. parts left over from the relative
    // one that launch was given.
    EXPECT_EQ(lines[0]["deviceRoot"], root.path().string());
}

TEST_F(LaunchTest, ClosingStdinSendsQuitAndTheHostStatusComesBack) {
    // The last line has no newline: it must still reach the host as a whole line.
    SimResult result = SimProcess::run({"launch", "--root", root.path(), "springboard"},
                                       "{\"cmd\":\"echo\",\"text\":\"one\"}\n"
                                       "{\"cmd\":\"echo\",\"text\":\"two\"}");
    EXPECT_EQ(result.exitCode, 3) << result.err;
    auto lines = jsonLines(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[0], (nlohmann::json{{"echo", "one"}}));
    EXPECT_EQ(lines[1], (nlohmann::json{{"echo", "two"}}));
    // The test sent no quit: launch adds it when stdin ends, and the host's answer to it comes out
    // last.
    EXPECT_EQ(lines[2], (nlohmann::json{{"quit", true}}));
    // The host's log passes through on stderr.
    EXPECT_NE(result.err.find("fake host: quit"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("without quit"), std::string::npos) << result.err;
}

TEST_F(LaunchTest, LongAnswersArriveWholeAndInOrder) {
    auto sim = SimProcess::launch(root.path());
    ASSERT_TRUE(sim);
    // The answers come to 588,890 bytes, newlines included, far more than the 64 KiB a Linux pipe
    // holds by default, so they cannot all wait in one pipe.
    ASSERT_TRUE(sim->send(R"({"cmd":"burst","count":50000})"));
    for (int i = 0; i < 50000; ++i) {
        auto line = sim->readLine();
        ASSERT_TRUE(line) << "line " << i << sim->log();
        ASSERT_EQ(*line, "{\"n\":" + std::to_string(i) + "}");
    }
    // A line too many in the burst would be taken for this answer.
    EXPECT_EQ(sim->request({{"cmd", "echo"}, {"text", "after"}}),
              (nlohmann::json{{"echo", "after"}}));
    EXPECT_EQ(sim->quit(), 3);
}

TEST_F(LaunchTest, AHostThatDiesIsNamedWithItsSignalOrStatusInOneLine) {
    struct Case {
        const char* name;
        nlohmann::json command;
        int exitCode;
        const char* says;
    };
    // A host killed by a signal gives 128 plus the signal's number, as in a shell: 135 for SIGBUS
    // (7) and 134 for SIGABRT (6). A plain exit status such as 70 comes back unchanged.
    const Case cases[] = {
        {"bus error",
         {{"cmd", "die"}, {"signal", SIGBUS}},
         128 + SIGBUS,
         "ended: killed by signal 7 (Bus error)"},
        {"abort",
         {{"cmd", "die"}, {"signal", SIGABRT}},
         128 + SIGABRT,
         "ended: killed by signal 6 (Aborted)"},
        {"failure status", {{"cmd", "exit"}, {"status", 70}}, 70, "ended: exited with status 70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimResult result = SimProcess::run({"launch", "--root", root.path(), "springboard"},
                                           c.command.dump() + "\n");
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, "");
        // The pid is not known here, so the line is matched in two parts, before and after it.
        const std::string line = std::string("lumiora-sim: SpringBoard (pid ");
        const size_t at = result.err.find(line);
        ASSERT_NE(at, std::string::npos) << result.err;
        const std::string rest = result.err.substr(at);
        // Counts from the end line to the end of stderr, so a single newline also means that
        // nothing follows it.
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << result.err;
        EXPECT_NE(rest.find(std::string(") ") + c.says + "\n"), std::string::npos) << result.err;
    }
}

TEST_F(LaunchTest, AHostThatQuitsCleanlyLeavesNoEndLine) {
    SimResult result = SimProcess::run({"launch", "--root", root.path(), "springboard"},
                                       R"({"cmd":"exit","status":0})"
                                       "\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("ended:"), std::string::npos) << result.err;
}

TEST_F(LaunchTest, SettingsHostIsLaunchedFromItsOwnPath) {
    // The SpringBoard from SetUp stays in place, so argv0 proves that the settings argument chose
    // the other host.
    placeHost(kSettings);
    SimResult result =
        SimProcess::run({"launch", "--root", root.path(), "settings"}, "{\"cmd\":\"env\"}\n");
    EXPECT_EQ(result.exitCode, 3) << result.err;
    auto lines = jsonLines(result.out);
    ASSERT_FALSE(lines.empty()) << result.err;
    EXPECT_EQ(lines[0]["argv0"], "/Applications/Preferences.app/Preferences");
}

TEST_F(LaunchTest, MissingOrUnusableHostIsAOneLineError) {
    // SetUp has placed SpringBoard, so taking its execute bits leaves a host that is present but
    // cannot run. Settings is not placed at all, which gives the missing one.
    fs::permissions(root / kSpringBoard,
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove);
    struct Case {
        const char* name;
        const char* host;
        const char* path;
    };
    const Case cases[] = {
        {"settings host missing", "settings", kSettings},
        {"springboard not executable", "springboard", kSpringBoard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimResult result = SimProcess::run({"launch", "--root", root.path(), c.host}, "");
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find((root / c.path).string()), std::string::npos) << result.err;
    }
}

} // namespace
