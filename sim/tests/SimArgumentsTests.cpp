/*
 * Checks how SimArguments::parse turns a list of words into a command with its values, and what
 * SimArguments::usage prints as help. Two tables drive parse: one compares seven fields of the
 * result, the other expects a SimError with a one-line message and the usage exit code. The
 * remaining tests parse a few lists of their own or search help text for fragments, so help may be
 * reworded as long as those fragments stay. The tests here keep nothing between them.
 */
#include "SimArguments.h"

#include "SimError.h"

#include <gtest/gtest.h>

namespace lumsim {
namespace {

using Command = SimArguments::Command;
using Strings = std::vector<std::string>;

// Whether one line of `text` holds `first` and, after it, `second`.
bool lineHolds(const std::string& text, const std::string& first, const std::string& second) {
    size_t start = 0;
    while (start < text.size()) {
        // The last line may have no newline: find then gives npos, and min cuts that to the text's
        // size. In "ab\ncd" the first line is 0 to 2; from 3 on nothing is found, so end is 5 and
        // the line is "cd".
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const size_t at = line.find(first);
        // Looking for the second text only past the end of the first keeps the two from
        // overlapping. The first occurrence is enough, since whatever follows a later one also
        // follows this one.
        if (at != std::string::npos && line.find(second, at + first.size()) != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

// Compares the same seven fields for each row, even those the row is not about, so an option that
// spills into another field shows up. Port, open and the deadlines are not compared here; tests
// further down read them.
TEST(SimArgumentsTest, ParsesEachCommand) {
    struct Case {
        const char* name;
        Strings arguments;
        Command command;
        // True when the simulator's own help was asked for: "dpkg --root /r -h -l" sets it, while
        // in "defaults --root /r read --help" the flag comes after the first passed word and goes
        // along with it.
        bool help;
        std::string root;
        int pages;
        // Empty unless --screen was given, so a caller can tell a missing option from a given
        // profile. "375.5x812@2" reads as a width of 375.5, a height of 812 and a scale of 2.
        std::optional<UIScreenProfile> screen;
        std::string host;
        // The words for defaults or dpkg, in their order and without the "--" that ended our
        // options: "--root /r -- --root x" keeps /r as the root and passes "--root x".
        Strings passthrough;
    };
    // Several rows pin who gets a word. An option that takes a value takes the next word even if
    // it looks like an option, so "--root --pages" makes "--pages" the root. For defaults and dpkg
    // the passed part starts at a plain word such as "read", or for dpkg at a short option such as
    // "-l", and from there even "--root" or "-h" is theirs. A repeated option keeps its last
    // value: pages 2, then 7, gives 7.
    const Case cases[] = {
        {"nothing", {}, Command::Usage, false, "", 3, {}, "", {}},
        {"general help", {"--help"}, Command::Usage, true, "", 3, {}, "", {}},
        {"help word", {"help"}, Command::Usage, true, "", 3, {}, "", {}},
        {"install defaults",
         {"install", "--root", "/r"},
         Command::Install,
         false,
         "/r",
         3,
         {},
         "",
         {}},
        {"install all options",
         {"install", "--root=/r", "--pages", "5", "--screen", "375.5x812@2"},
         Command::Install,
         false,
         "/r",
         5,
         UIScreenProfile{{375.5, 812}, 2},
         "",
         {}},
        {"install option with equals",
         {"install", "--pages=20", "--root", "r"},
         Command::Install,
         false,
         "r",
         20,
         {},
         "",
         {}},
        {"last root wins",
         {"install", "--root", "/a", "--root", "/b"},
         Command::Install,
         false,
         "/b",
         3,
         {},
         "",
         {}},
        {"repeated pages keep the last",
         {"install", "--root", "/r", "--pages", "2", "--pages=7"},
         Command::Install,
         false,
         "/r",
         7,
         {},
         "",
         {}},
        {"repeated screen keeps the last",
         {"install", "--screen=320x568@2", "--root", "/r", "--screen", "390x844@3"},
         Command::Install,
         false,
         "/r",
         3,
         UIScreenProfile{{390, 844}, 3},
         "",
         {}},
        {"numbers are read in base ten",
         {"install", "--root", "/r", "--pages", "010"},
         Command::Install,
         false,
         "/r",
         10,
         {},
         "",
         {}},
        {"root may look like an option",
         {"install", "--root", "--pages"},
         Command::Install,
         false,
         "--pages",
         3,
         {},
         "",
         {}},
        {"install help needs no root",
         {"install", "--help"},
         Command::Install,
         true,
         "",
         3,
         {},
         "",
         {}},
        {"launch springboard",
         {"launch", "--root", "/r", "springboard"},
         Command::Launch,
         false,
         "/r",
         3,
         {},
         "springboard",
         {}},
        {"launch host first",
         {"launch", "settings", "--root", "/r"},
         Command::Launch,
         false,
         "/r",
         3,
         {},
         "settings",
         {}},
        {"defaults write",
         {"defaults", "--root", "/r", "write", "com.a", "key", "-bool", "YES"},
         Command::Defaults,
         false,
         "/r",
         3,
         {},
         "",
         {"write", "com.a", "key", "-bool", "YES"}},
        {"defaults help after arguments is theirs",
         {"defaults", "--root", "/r", "read", "--help"},
         Command::Defaults,
         false,
         "/r",
         3,
         {},
         "",
         {"read", "--help"}},
        {"defaults after double dash",
         {"defaults", "--root", "/r", "--", "--root", "x"},
         Command::Defaults,
         false,
         "/r",
         3,
         {},
         "",
         {"--root", "x"}},
        {"defaults with nothing to pass",
         {"defaults", "--root", "/r"},
         Command::Defaults,
         false,
         "/r",
         3,
         {},
         "",
         {}},
        {"dpkg passes its short options",
         {"dpkg", "--root", "/r", "-L", "com.a"},
         Command::Dpkg,
         false,
         "/r",
         3,
         {},
         "",
         {"-L", "com.a"}},
        {"dpkg short option first",
         {"dpkg", "--root", "/r", "-l"},
         Command::Dpkg,
         false,
         "/r",
         3,
         {},
         "",
         {"-l"}},
        {"dpkg root that looks like its option",
         {"dpkg", "--root", "-l", "-L", "com.a"},
         Command::Dpkg,
         false,
         "-l",
         3,
         {},
         "",
         {"-L", "com.a"}},
        {"defaults passes a command's name and our options",
         {"defaults", "--root", "/r", "boot", "--root", "x", "-h"},
         Command::Defaults,
         false,
         "/r",
         3,
         {},
         "",
         {"boot", "--root", "x", "-h"}},
        {"help before the passed arguments is ours",
         {"dpkg", "--root", "/r", "-h", "-l"},
         Command::Dpkg,
         true,
         "/r",
         3,
         {},
         "",
         {"-l"}},
        {"double dash passes help on",
         {"defaults", "--root=/r", "--", "--help"},
         Command::Defaults,
         false,
         "/r",
         3,
         {},
         "",
         {"--help"}},
        {"dpkg long options after double dash",
         {"dpkg", "--root=/r", "--", "--list", "--root", "x"},
         Command::Dpkg,
         false,
         "/r",
         3,
         {},
         "",
         {"--list", "--root", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing catches here: a row that parse refuses throws out of the loop, so the test fails
        // and the later rows do not run.
        SimArguments parsed = SimArguments::parse(c.arguments);
        EXPECT_EQ(parsed.command, c.command);
        EXPECT_EQ(parsed.help, c.help);
        EXPECT_EQ(parsed.root, std::filesystem::path(c.root));
        EXPECT_EQ(parsed.pages, c.pages);
        // Comparing optionals checks presence as well as value, so a row without --screen fails if
        // parse fills in a default profile.
        EXPECT_EQ(parsed.screen, c.screen);
        EXPECT_EQ(parsed.host, c.host);
        EXPECT_EQ(parsed.passthrough, c.passthrough);
    }
}

// Each row must make parse throw a SimError; the checks in the handler then look at its text and
// exit code. Several limits are tried just outside: 0 and 21 for pages of 1 to 20, 65536 for a
// port, 3601 for a deadline of at most 3600 seconds.
TEST(SimArgumentsTest, RejectsBadArgumentsWithOneLine) {
    struct Case {
        const char* name;
        Strings arguments;
        // A piece of the message, not all of it. Long pieces pin the wording a user sees; short
        // ones such as "--pages" only require that the message names the option.
        const char* says;
    };
    // Rules behind the less plain rows: an earlier value of a repeated option is checked too, so
    // "--pages 0 --pages 3" fails on 0 though 3 would win. A width of 010 is reported as typed,
    // although it counts as 10, below the least width of 16. A long option for dpkg needs "--"
    // before it, or it is taken for an unknown option of ours. Strings with a NUL are built with a
    // length, as a plain literal would end at the NUL and "com.a\0b" would lose its last two
    // bytes.
    const Case cases[] = {
        {"unknown command", {"frobnicate"}, "unknown command 'frobnicate'"},
        {"unknown global option", {"--verbose"}, "unknown option '--verbose'"},
        {"install without root", {"install"}, "install needs --root DIR"},
        {"root without value", {"install", "--root"}, "install: --root: 1 required DIR missing"},
        {"empty root", {"install", "--root", ""}, "--root needs a directory"},
        {"zero pages", {"install", "--root", "/r", "--pages", "0"}, "--pages"},
        {"too many pages", {"install", "--root", "/r", "--pages", "21"}, "--pages"},
        {"pages with text", {"install", "--root", "/r", "--pages", "3x"}, "'3x'"},
        {"negative pages", {"install", "--root", "/r", "--pages=-1"}, "--pages"},
        {"empty pages", {"install", "--root", "/r", "--pages="}, "--pages"},
        {"bad screen", {"install", "--root", "/r", "--screen", "390x844"}, "'390x844'"},
        {"install positional",
         {"install", "--root", "/r", "extra"},
         "install: the following argument was not expected: extra"},
        {"install unknown option",
         {"install", "--root", "/r", "--force"},
         "install: the following argument was not expected: --force (see lumiora-sim install "
         "--help)"},
        {"launch without host", {"launch", "--root", "/r"}, "launch: HOST is required"},
        {"launch unknown host", {"launch", "--root", "/r", "dock"}, "unknown host 'dock'"},
        {"launch two hosts",
         {"launch", "--root", "/r", "springboard", "settings"},
         "not expected: settings"},
        {"launch takes no pages",
         {"launch", "--root", "/r", "--pages", "2", "springboard"},
         "launch: the following arguments were not expected: springboard --pages"},
        {"defaults without root", {"defaults", "read"}, "defaults needs --root DIR"},
        {"serve without root", {"serve", "--port", "80"}, "serve needs --root DIR"},
        {"serve port too big", {"serve", "--root", "/r", "--port", "65536"}, "'65536'"},
        {"serve port with text", {"serve", "--root", "/r", "--port=80a"}, "--port"},
        {"serve negative port", {"serve", "--root", "/r", "--port", "-1"}, "--port"},
        {"serve takes no host",
         {"serve", "--root", "/r", "springboard"},
         "serve: the following argument was not expected: springboard"},
        {"deadline of zero", {"boot", "--root", "/r", "--start-deadline", "0"}, "'0'"},
        {"negative deadline", {"boot", "--root", "/r", "--request-deadline=-2"}, "'-2'"},
        {"deadline with text", {"boot", "--root", "/r", "--request-deadline", "5s"}, "'5s'"},
        {"deadline not a number", {"boot", "--root", "/r", "--start-deadline", "nan"}, "'nan'"},
        {"deadline above an hour", {"boot", "--root", "/r", "--start-deadline", "3601"}, "3600"},
        {"deadline without value",
         {"boot", "--root", "/r", "--start-deadline"},
         "--start-deadline"},
        {"deadlines are boot's",
         {"launch", "--root", "/r", "--start-deadline", "5", "springboard"},
         "launch: the following arguments were not expected: springboard --start-deadline"},
        {"unknown option with a value",
         {"serve", "--root", "/r", "--verbose=1"},
         "serve: the following argument was not expected: --verbose=1"},
        {"value missing at the end",
         {"install", "--root", "/r", "--pages"},
         "--pages: 1 required N"},
        {"empty value after equals", {"install", "--root="}, "--root: 1 required DIR missing"},
        {"empty root after equals takes the next argument",
         {"install", "--pages", "2", "--root=", ""},
         "--root needs a directory"},
        {"bad value of a repeated option",
         {"install", "--root", "/r", "--pages", "0", "--pages", "3"},
         "not '0'"},
        {"bad last value of a repeated option",
         {"boot", "--root", "/r", "--start-deadline", "2", "--start-deadline=x"},
         "not 'x'"},
        {"flag with a value", {"serve", "--root", "/r", "--open=yes"}, "serve: open was given"},
        {"hexadecimal port", {"serve", "--root", "/r", "--port", "0x50"}, "not '0x50'"},
        {"octal looking width is decimal and too small",
         {"contact-sheet", "--list", "l", "--width", "010", "o.png"},
         "--width wants a whole number from 16 to 4096, not '010'"},
        {"long option before what dpkg gets",
         {"dpkg", "--root", "/r", "--list"},
         "dpkg: the following argument was not expected: --list"},
        {"unknown option before what defaults gets",
         {"defaults", "--root", "/r", "--foo", "read"},
         "defaults: the following argument was not expected: --foo"},
        {"screenshot without output",
         {"screenshot", "--root", "/r", "springboard"},
         "screenshot: OUT.png is required"},
        {"screenshot of an unknown host",
         {"screenshot", "--root", "/r", "dock", "o.png"},
         "unknown host 'dock' for screenshot"},
        {"contact sheet of nothing", {"contact-sheet", "o.png"}, "at least one IN.png"},
        {"contact sheet list and inputs",
         {"contact-sheet", "--list", "l", "o.png", "i.png"},
         "contact-sheet --list takes one output file"},
        {"animation without list", {"animation", "o.apng"}, "animation needs --list LIST"},
        {"images of a relative folder", {"images", "--root", "/r", "wallpapers"}, "device folder"},
        {"a second command", {"install", "--root", "/r", "boot"}, "not expected: boot"},
        {"NUL in a path",
         {"screenshot", "--root", "/r", "springboard", std::string("/tmp/x\0y.png", 13)},
         "an argument holds a NUL byte: \"/tmp/x\\0...\""},
        {"NUL in a passed-through argument",
         {"defaults", "--root", "/r", "write", std::string("com.a\0b", 7), "k", "1"},
         "NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SimArguments::parse(c.arguments);
            // Reached only when parse returned. ADD_FAILURE records the failure and goes on, so
            // the remaining rows are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const SimError& error) {
            // what() gives a C string, so a raw NUL in the message would cut it off here; the row
            // with a NUL in a path expects it written out as a backslash and a 0.
            std::string message = error.what();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            EXPECT_EQ(error.exitCode(), SimError::kUsage);
        }
    }
}

// Port 0 is a valid value and must not be taken for a missing one: it stays 0, where leaving out
// --port gives 8080. The table above covers the refused -1 and 65536.
TEST(SimArgumentsTest, ServeTakesPortAndOpen) {
    const SimArguments plain = SimArguments::parse(Strings{"serve", "--root", "/r"});
    EXPECT_EQ(plain.command, Command::Serve);
    EXPECT_EQ(plain.port, 8080);
    EXPECT_FALSE(plain.open);
    const SimArguments all =
        SimArguments::parse(Strings{"serve", "--port=0", "--open", "--root", "/r"});
    EXPECT_EQ(all.port, 0);
    EXPECT_TRUE(all.open);
    EXPECT_EQ(all.root, "/r");
    EXPECT_NE(SimArguments::usage(Command::Serve).find("127.0.0.1"), std::string::npos);
    EXPECT_THROW(SimArguments::parse(Strings{"install", "--root", "/r", "--open"}), SimError);
}

// Without options the deadlines are 20 and 10 seconds, and the help must state the same two
// numbers, so a changed default has to be changed here in both places.
TEST(SimArgumentsTest, BootTakesItsDeadlinesInSecondsAndHelpNamesTheDefaults) {
    const SimArguments plain = SimArguments::parse(Strings{"boot", "--root", "/r"});
    EXPECT_EQ(plain.deadlines.start.count(), 20);
    EXPECT_EQ(plain.deadlines.request.count(), 10);
    const SimArguments set = SimArguments::parse(
        Strings{"boot", "--start-deadline", "2.5", "--root", "/r", "--request-deadline=0.25"});
    // Exact comparison works because 2.5 and 0.25 have exact binary forms; a value such as 0.1
    // would depend on the type the count is kept in.
    EXPECT_EQ(set.deadlines.start.count(), 2.5);
    EXPECT_EQ(set.deadlines.request.count(), 0.25);
    const std::string help = SimArguments::usage(Command::Boot);
    EXPECT_TRUE(
        lineHolds(help, "--start-deadline S", "seconds a host may take to start (default 20 s)"))
        << help;
    EXPECT_TRUE(
        lineHolds(help, "--request-deadline S", "seconds a host may take to answer (default 10 s)"))
        << help;
}

// Each command's help says what it does and names each of its options with its default.
TEST(SimArgumentsTest, EachHelpNamesItsOptionsAndTheirDefaults) {
    struct Case {
        Command command;
        const char* name;
        const char* usage;
        std::vector<std::pair<std::string, std::string>> lines; // option, what its line says
        // Texts that may appear nowhere in the help, such as options of other commands. The
        // contact-sheet row also lists three newlines in a row, which rules out two blank lines
        // together.
        Strings absent;
    };
    const Case cases[] = {
        {Command::Install,
         "install",
         "usage: lumiora-sim install [OPTIONS]\n",
         {{"-h,--help", "print this help"},
          {"--root DIR", "created when missing"},
          {"--pages N", "1 to 20 (default 3)"},
          {"--screen WxH@S", "(default 390x844@3"}},
         {}},
        {Command::Launch,
         "launch",
         "usage: lumiora-sim launch [OPTIONS] HOST\n",
         {{"--root DIR", "the device root"}, {"HOST", "springboard: /System/Library"}},
         {"--pages"}},
        {Command::Boot,
         "boot",
         "usage: lumiora-sim boot [OPTIONS]\n",
         {{"--root DIR", "the device root"}, {"--start-deadline S", "(default 20 s)"}},
         {}},
        {Command::Serve,
         "serve",
         "usage: lumiora-sim serve [OPTIONS]\n",
         {{"--root DIR", "installed there"},
          {"--port N", "(default 8080)"},
          {"--open", "browser"},
          {"--upload-quota MB", "0 to 1048576"}},
         {"--pages"}},
        {Command::Defaults,
         "defaults",
         "usage: lumiora-sim defaults [OPTIONS] [ARGS...]\n",
         {{"--root DIR", "the device root"}, {"ARGS", "defaults command"}},
         {}},
        {Command::Dpkg,
         "dpkg",
         "usage: lumiora-sim dpkg [OPTIONS] [ARGS...]\n",
         {{"--root DIR", "the device root"}, {"ARGS", "dpkg"}},
         {}},
        {Command::Screenshot,
         "screenshot",
         "usage: lumiora-sim screenshot [OPTIONS] HOST OUT.png\n",
         {{"--page K", "counted from 0"}, {"HOST", "springboard or settings"}},
         {}},
        {Command::ContactSheet,
         "contact-sheet",
         "usage: lumiora-sim contact-sheet [OPTIONS] OUT.png [IN.png...]\n",
         {{"--list LIST", "one a line"},
          {"--width PX", "16 to 4096 (default 390)"},
          {"--columns N", "1 to 100 (default 5)"}},
         {"--root", "\n\n\n"}},
        {Command::Animation,
         "animation",
         "usage: lumiora-sim animation [OPTIONS] OUT.apng\n",
         {{"--list LIST", "one a line"}, {"--width PX", "(default 390)"}},
         {"--root", "--columns"}},
        {Command::Images,
         "images",
         "usage: lumiora-sim images [OPTIONS] [FOLDER]\n",
         {{"FOLDER", "(default /var/NUV/Zentrova/Lumiora"}},
         {}},
    };
    const std::string overview = SimArguments::usage(Command::Usage);
    for (const Case& c : cases) {
        const std::string help = SimArguments::usage(c.command);
        SCOPED_TRACE(help);
        EXPECT_NE(help.find(c.usage), std::string::npos);
        // Its first line is the one the overview gives the command.
        const std::string summary = help.substr(0, help.find('\n'));
        // An empty summary would be found in any line, so the lineHolds check below would then
        // prove no more than that the name is there.
        EXPECT_FALSE(summary.empty());
        // The two spaces before and the one after make the name a whole entry: "  boot " does not
        // match a longer name that starts with boot. The summary must then follow on the same
        // line, word for word.
        EXPECT_TRUE(lineHolds(overview, "  " + std::string(c.name) + " ", summary)) << overview;
        for (const auto& [option, says] : c.lines)
            EXPECT_TRUE(lineHolds(help, "  " + option + " ", says)) << option;
        // Searched across the whole help, not line by line, so even a mention in running text
        // fails; a search by line could not find the newlines that one row forbids.
        for (const std::string& text : c.absent)
            EXPECT_EQ(help.find(text), std::string::npos) << text;
    }
}

TEST(SimArgumentsTest, UsageTellsEachCommand) {
    EXPECT_NE(SimArguments::usage(Command::Usage).find("install"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Usage).find("launch"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Usage).find("defaults"), std::string::npos);
    std::string install = SimArguments::usage(Command::Install);
    EXPECT_NE(install.find("--pages N"), std::string::npos);
    EXPECT_NE(install.find("--screen WxH@S"), std::string::npos);
    EXPECT_NE(install.find("keeps the settings"), std::string::npos);
    // The quotes are escaped for C++ only: the help must hold {"cmd":"quit"} with no spaces
    // inside.
    EXPECT_NE(SimArguments::usage(Command::Launch).find("{\"cmd\":\"quit\"}"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Defaults).find("/usr/bin/defaults"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Usage).find("dpkg"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Dpkg).find("/var/jb/var/lib/dpkg"), std::string::npos);
}

// Twelve host commands must be in the help of both launch and boot, and four more in that of boot.
// The lists here are fixed, so a new host command is not checked until its name is added.
TEST(SimArgumentsTest, LaunchAndBootHelpNameEveryHostCommand) {
    const char* const commands[] = {"dump",       "tap",        "swipe",     "touch",
                                    "scroll",     "advance",    "wait-idle", "haptics",
                                    "appearance", "screenshot", "ping",      "quit"};
    for (Command command : {Command::Launch, Command::Boot}) {
        const std::string usage = SimArguments::usage(command);
        for (const char* name : commands) {
            SCOPED_TRACE(name);
            // The closing quote ends the name, so "tap" is not met by a longer name that starts
            // with it. There is no closing brace in the pattern, so a command shown with further
            // fields matches too.
            EXPECT_NE(usage.find("{\"cmd\":\"" + std::string(name) + "\""), std::string::npos);
        }
    }
    const std::string boot = SimArguments::usage(Command::Boot);
    for (const char* name : {"open-app", "home", "respring", "frontmost"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(boot.find("{\"cmd\":\"" + std::string(name) + "\""), std::string::npos);
    }
}

} // namespace
} // namespace lumsim
