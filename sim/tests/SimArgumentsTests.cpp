#include "SimArguments.h"

#include "SimError.h"

#include <gtest/gtest.h>

namespace lumsim {
namespace {

using Command = SimArguments::Command;
using Strings = std::vector<std::string>;

TEST(SimArgumentsTest, ParsesEachCommand) {
    struct Case {
        const char* name;
        Strings arguments;
        Command command;
        bool help;
        std::string root;
        int pages;
        std::optional<UIScreenProfile> screen;
        std::string host;
        Strings passthrough;
    };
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
        SimArguments parsed = SimArguments::parse(c.arguments);
        EXPECT_EQ(parsed.command, c.command);
        EXPECT_EQ(parsed.help, c.help);
        EXPECT_EQ(parsed.root, std::filesystem::path(c.root));
        EXPECT_EQ(parsed.pages, c.pages);
        EXPECT_EQ(parsed.screen, c.screen);
        EXPECT_EQ(parsed.host, c.host);
        EXPECT_EQ(parsed.passthrough, c.passthrough);
    }
}

TEST(SimArgumentsTest, RejectsBadArgumentsWithOneLine) {
    struct Case {
        const char* name;
        Strings arguments;
        const char* says;
    };
    const Case cases[] = {
        {"unknown command", {"frobnicate"}, "unknown command 'frobnicate'"},
        {"unknown global option", {"--verbose"}, "unknown option '--verbose'"},
        {"install without root", {"install"}, "install needs --root DIR"},
        {"root without value", {"install", "--root"}, "--root needs a value"},
        {"empty root", {"install", "--root", ""}, "--root needs a directory"},
        {"zero pages", {"install", "--root", "/r", "--pages", "0"}, "--pages"},
        {"too many pages", {"install", "--root", "/r", "--pages", "21"}, "--pages"},
        {"pages with text", {"install", "--root", "/r", "--pages", "3x"}, "'3x'"},
        {"negative pages", {"install", "--root", "/r", "--pages=-1"}, "--pages"},
        {"empty pages", {"install", "--root", "/r", "--pages="}, "--pages"},
        {"bad screen", {"install", "--root", "/r", "--screen", "390x844"}, "'390x844'"},
        {"install positional", {"install", "--root", "/r", "extra"}, "unexpected argument"},
        {"install unknown option",
         {"install", "--root", "/r", "--force"},
         "unknown option '--force' for install"},
        {"launch without host", {"launch", "--root", "/r"}, "launch needs a host"},
        {"launch unknown host", {"launch", "--root", "/r", "dock"}, "unknown host 'dock'"},
        {"launch two hosts", {"launch", "--root", "/r", "springboard", "settings"}, "one host"},
        {"launch takes no pages",
         {"launch", "--root", "/r", "--pages", "2", "springboard"},
         "unknown option '--pages' for launch"},
        {"defaults without root", {"defaults", "read"}, "defaults needs --root DIR"},
        {"serve without root", {"serve", "--port", "80"}, "serve needs --root DIR"},
        {"serve port too big", {"serve", "--root", "/r", "--port", "65536"}, "'65536'"},
        {"serve port with text", {"serve", "--root", "/r", "--port=80a"}, "--port"},
        {"serve negative port", {"serve", "--root", "/r", "--port", "-1"}, "--port"},
        {"serve takes no host", {"serve", "--root", "/r", "springboard"}, "unexpected argument"},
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
         "unknown option '--start-deadline' for launch"},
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
            ADD_FAILURE() << "accepted";
        } catch (const SimError& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            EXPECT_EQ(error.exitCode(), SimError::kUsage);
        }
    }
}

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

TEST(SimArgumentsTest, BootTakesItsDeadlinesInSecondsAndHelpNamesTheDefaults) {
    const SimArguments plain = SimArguments::parse(Strings{"boot", "--root", "/r"});
    EXPECT_EQ(plain.deadlines.start.count(), 20);
    EXPECT_EQ(plain.deadlines.request.count(), 10);
    const SimArguments set = SimArguments::parse(
        Strings{"boot", "--start-deadline", "2.5", "--root", "/r", "--request-deadline=0.25"});
    EXPECT_EQ(set.deadlines.start.count(), 2.5);
    EXPECT_EQ(set.deadlines.request.count(), 0.25);
    const std::string help = SimArguments::usage(Command::Boot);
    EXPECT_NE(help.find("--start-deadline S    seconds a host may take to start (default 20 s)"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("--request-deadline S  seconds a host may take to answer (default 10 s)"),
              std::string::npos)
        << help;
}

TEST(SimArgumentsTest, UsageTellsEachCommand) {
    EXPECT_NE(SimArguments::usage(Command::Usage).find("install"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Usage).find("launch"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Usage).find("defaults"), std::string::npos);
    std::string install = SimArguments::usage(Command::Install);
    EXPECT_NE(install.find("--pages N"), std::string::npos);
    EXPECT_NE(install.find("--screen WxH@S"), std::string::npos);
    EXPECT_NE(install.find("keeps the settings"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Launch).find("{\"cmd\":\"quit\"}"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Defaults).find("/usr/bin/defaults"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Usage).find("dpkg"), std::string::npos);
    EXPECT_NE(SimArguments::usage(Command::Dpkg).find("/var/jb/var/lib/dpkg"), std::string::npos);
}

TEST(SimArgumentsTest, LaunchAndBootHelpNameEveryHostCommand) {
    const char* const commands[] = {"dump",       "tap",        "swipe",     "touch",
                                    "scroll",     "advance",    "wait-idle", "haptics",
                                    "appearance", "screenshot", "ping",      "quit"};
    for (Command command : {Command::Launch, Command::Boot}) {
        const std::string usage = SimArguments::usage(command);
        for (const char* name : commands) {
            SCOPED_TRACE(name);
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
