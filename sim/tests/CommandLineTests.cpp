/*
 * Runs lumiora-sim as a separate process and checks what a caller sees: exit status, stdout and
 * stderr. Two tables of cases drive the tests, one for help requests, which must succeed on stdout
 * alone, and one for bad arguments and unsuitable roots, which must fail with a single prefixed
 * line on stderr. The failing cases share temporary directories, which are inspected after the
 * loop to show that the refused commands left them as they were.
 */
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

// Counts newline characters, so an unterminated last line is not counted: "a\nb" gives 1 and "a"
// gives 0. An expected count of 1 therefore also requires the message to end its line.
size_t lineCount(const std::string& text) {
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

TEST(CommandLineTest, HelpAndNoArgumentsPrintUsage) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {"no arguments", {}, "usage: lumiora-sim COMMAND"},
        {"--help", {"--help"}, "usage: lumiora-sim COMMAND"},
        {"install --help", {"install", "--help"}, "keeps the settings"},
        {"launch --help", {"launch", "--help"}, "usage: lumiora-sim launch"},
        {"defaults --help", {"defaults", "--help"}, "usage: lumiora-sim defaults"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimResult result = SimProcess::run(c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

TEST(CommandLineTest, BadArgumentsAndForeignRootsFailWithOneLine) {
    TemporaryDirectory foreign;
    std::ofstream(foreign / "notes.txt") << "someone else's";
    TemporaryDirectory damaged;
    // The marker file exists but its screen value does not parse, which separates the "damaged"
    // error from the "not a device root" one that a directory without a marker gets.
    std::ofstream(damaged / ".lumiora-device") << "screen=huge\n";
    TemporaryDirectory empty;
    // A path that is never created. It serves both as the root that launch cannot find and as the
    // target that a rejected install must not create.
    const std::string missing = (empty / "missing").string();

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* says;
    };
    // Some cases have two things wrong, and the expected text fixes which is reported: "dock" is
    // launched on a foreign root yet must give "unknown host", so arguments are checked before the
    // root is looked at.
    const Case cases[] = {
        {"unknown command", {"frobnicate"}, "unknown command"},
        {"install without root", {"install"}, "needs --root"},
        {"bad screen", {"install", "--root", missing, "--screen", "big"}, "--screen"},
        {"bad pages", {"install", "--root", missing, "--pages", "0"}, "--pages"},
        {"install over a foreign directory",
         {"install", "--root", foreign.path()},
         "not a device root"},
        {"install into a file", {"install", "--root", foreign / "notes.txt"}, "not a directory"},
        {"install over a damaged root", {"install", "--root", damaged.path()}, "damaged"},
        {"launch a foreign root",
         {"launch", "--root", foreign.path(), "springboard"},
         "not a device root"},
        {"launch a missing root", {"launch", "--root", missing, "springboard"}, "no device root"},
        {"launch an unknown host", {"launch", "--root", foreign.path(), "dock"}, "unknown host"},
        {"defaults on a foreign root",
         {"defaults", "--root", foreign.path(), "read"},
         "not a device root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimResult result = SimProcess::run(c.arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(result.err.rfind("lumiora-sim: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    // Nothing was written into the directories that were not ours.
    EXPECT_FALSE(std::filesystem::exists(foreign / ".lumiora-device"));
    EXPECT_FALSE(std::filesystem::exists(empty / "missing"));
    // A default-constructed directory_iterator is the end, so the distance is the number of
    // entries: 1, the notes.txt written above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(foreign.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
