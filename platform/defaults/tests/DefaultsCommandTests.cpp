#include "DefaultsCommand.h"

#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TemporaryDeviceRoot;

namespace {

// The expected messages and kFile spell this name out again, so they must change together with it.
constexpr const char* kDomain = "com.zentrova.LumioraPrefs";

// run() fills this by position, so the order of the fields matters.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// gtest builds a new fixture for each test, so each starts with a device root of its own and sees
// nothing another test wrote.
class DefaultsCommandTest : public ::testing::Test {
protected:
    // The Preferences made here lives for one command only, much as in a separate launch of the
    // tool.
    Result run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        Preferences prefs;
        const int status = DefaultsCommand(prefs).run(args, out, err);
        return {status, out.str(), err.str()};
    }
    // Asks Preferences directly instead of running "read", so a mistake in how values are printed
    // cannot hide one in how they are stored. A key that is not there gives nullopt.
    std::optional<PropertyList> stored(const std::string& key) {
        return Preferences().copyValue(key, kDomain);
    }

    TemporaryDeviceRoot root;
};

// All rows write the same key, so each one after the first also replaces a value, often one of
// another type.
TEST_F(DefaultsCommandTest, WritesEachTypeAndReadsItBack) {
    struct Case {
        const char* name;
        std::vector<std::string> value;
        PropertyList expected;
        // What "read" must print, without the final newline, which the loop adds.
        std::string printed;
    };
    // Numbers with a sign or a point come back in quotes (-42, 0.8), while 3 and 7 do not; the
    // float 2.0 prints as plain 2, and "+7" loses its plus. A string on its own is printed without
    // quotes even when it holds a space. After -string the next word is the value whatever it
    // looks like, so "-bool" is stored as text.
    const Case cases[] = {
        {"bool YES", {"-bool", "YES"}, true, "1"},
        {"bool no", {"-bool", "no"}, false, "0"},
        {"bool TRUE", {"-boolean", "TRUE"}, true, "1"},
        {"int", {"-int", "3"}, 3, "3"},
        {"negative int", {"-integer", "-42"}, -42, "\"-42\""},
        {"int with plus", {"-int", "+7"}, 7, "7"},
        {"largest int", {"-int", "9223372036854775807"}, INT64_MAX, "9223372036854775807"},
        {"float", {"-float", "0.8"}, 0.8, "\"0.8\""},
        {"whole float", {"-float", "2"}, 2.0, "2"},
        {"string, printed as it is", {"-string", "Page 1"}, "Page 1", "Page 1"},
        {"path, printed as it is",
         {"-string", "/var/NUV/Zentrova/Lumiora/Wallpaper0.png"},
         "/var/NUV/Zentrova/Lumiora/Wallpaper0.png",
         "/var/NUV/Zentrova/Lumiora/Wallpaper0.png"},
        {"plain string", {"Wallpaper0"}, "Wallpaper0", "Wallpaper0"},
        {"string that looks like a flag", {"-string", "-bool"}, "-bool", "-bool"},
        {"array",
         {"-array", "Wallpaper0", "Wallpaper1"},
         PropertyList::array().append("Wallpaper0").append("Wallpaper1"),
         "(\n    Wallpaper0,\n    Wallpaper1\n)"},
        {"empty array", {"-array"}, PropertyList::array(), "(\n)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's words follow the three fixed ones: {"-int", "3"} becomes write, the domain,
        // key, -int, 3.
        std::vector<std::string> args = {"write", kDomain, "key"};
        args.insert(args.end(), c.value.begin(), c.value.end());
        Result w = run(args);
        EXPECT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(w.out, "");
        EXPECT_EQ(w.err, "");
        EXPECT_EQ(stored("key"), c.expected);
        Result r = run({"read", kDomain, "key"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.printed + "\n");
    }
}

// The keys are written in the order toggleLumiora, totalPages, imageArray and must be printed
// sorted by name. The gap of five spaces before the array's parenthesis is one space after the
// equals sign plus the four of the nested indent.
TEST_F(DefaultsCommandTest, ReadsAWholeDomain) {
    ASSERT_EQ(run({"write", kDomain, "toggleLumiora", "-bool", "YES"}).status, 0);
    ASSERT_EQ(run({"write", kDomain, "totalPages", "-int", "2"}).status, 0);
    ASSERT_EQ(run({"write", kDomain, "imageArray", "-array", "Wallpaper0", "Wallpaper1"}).status,
              0);
    Result r = run({"read", kDomain});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\n    imageArray =     (\n        Wallpaper0,\n        Wallpaper1\n    );\n"
                     "    toggleLumiora = 1;\n    totalPages = 2;\n}\n");
}

// Two keys are written so that deleting one can be seen to leave the other alone.
TEST_F(DefaultsCommandTest, DeletesKeysAndDomains) {
    ASSERT_EQ(run({"write", kDomain, "a", "-int", "1"}).status, 0);
    ASSERT_EQ(run({"write", kDomain, "b", "-int", "2"}).status, 0);
    Result d = run({"delete", kDomain, "a"});
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(stored("a"), std::nullopt);
    EXPECT_EQ(stored("b"), PropertyList(2));

    // The domain still holds b here, so the message must name the pair and not call the whole
    // domain missing.
    Result again = run({"delete", kDomain, "a"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err,
              "The domain/default pair of (com.zentrova.LumioraPrefs, a) does not exist\n");

    EXPECT_EQ(run({"delete", kDomain}).status, 0);
    // After the deletion copyDomain still gives a dictionary, but an empty one; the command
    // reports that same state as a domain that does not exist.
    EXPECT_EQ(Preferences().copyDomain(kDomain)->size(), 0u);
    Result gone = run({"delete", kDomain});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err, "Domain com.zentrova.LumioraPrefs does not exist\n");
}

// Covers reading when nothing at all has been written, and then when only another key has.
TEST_F(DefaultsCommandTest, MissingDomainsAndKeys) {
    Result noDomain = run({"read", kDomain});
    EXPECT_EQ(noDomain.status, 1);
    EXPECT_EQ(noDomain.out, "");
    EXPECT_EQ(noDomain.err, "Domain com.zentrova.LumioraPrefs does not exist\n");

    Result pair = run({"read", kDomain, "toggleLumiora"});
    EXPECT_EQ(pair.status, 1);
    EXPECT_EQ(
        pair.err,
        "The domain/default pair of (com.zentrova.LumioraPrefs, toggleLumiora) does not exist\n");
    // This write brings the domain into being without the key asked for. The message must stay the
    // same as before, so a caller cannot tell the two situations apart by it.
    ASSERT_EQ(run({"write", kDomain, "other", "x"}).status, 0);
    EXPECT_EQ(run({"read", kDomain, "toggleLumiora"}).err, pair.err);
}

// The 5 written first is the witness: every bad command must leave it as it was.
TEST_F(DefaultsCommandTest, BadInputIsOneLineAndChangesNothing) {
    ASSERT_EQ(run({"write", kDomain, "key", "-int", "5"}).status, 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // A part of the error text, not the whole of it, so several rows can share a short piece
        // such as "-int needs".
        const char* mentions;
    };
    // 9223372036854775807 is accepted in the table of good values, so the number ending in 808
    // here is the first one too large. The string with a NUL is given its length of 3, because a
    // std::string made from the bare literal would stop at the NUL and hold just "a".
    const Case cases[] = {
        {"no arguments", {}, "Usage:"},
        {"unknown command", {"frobnicate"}, "unknown command \"frobnicate\""},
        {"read without domain", {"read"}, "usage: defaults read"},
        {"read with extra", {"read", kDomain, "a", "b"}, "usage: defaults read"},
        {"domain with a space", {"read", "com.bad domain"}, "is not a valid domain"},
        {"escaping domain", {"write", "../../etc", "k", "-int", "1"}, "is not a valid domain"},
        {"empty domain", {"delete", ""}, "is not a valid domain"},
        {"empty key", {"write", kDomain, "", "-int", "1"}, "a key must not be empty"},
        {"int that is not",
         {"write", kDomain, "key", "-int", "five"},
         "-int needs a 64-bit integer"},
        {"int too big", {"write", kDomain, "key", "-int", "9223372036854775808"}, "-int needs"},
        {"int with trailing text", {"write", kDomain, "key", "-int", "5x"}, "-int needs"},
        {"empty int", {"write", kDomain, "key", "-int", ""}, "-int needs"},
        {"bool that is not", {"write", kDomain, "key", "-bool", "maybe"}, "-bool needs YES or NO"},
        {"float that is not", {"write", kDomain, "key", "-float", "x1"}, "-float needs a number"},
        {"type without value", {"write", kDomain, "key", "-string"}, "takes exactly one value"},
        {"two values", {"write", kDomain, "key", "-int", "1", "2"}, "takes exactly one value"},
        {"unknown type", {"write", kDomain, "key", "-dict", "a"}, "unknown value type \"-dict\""},
        {"plain value with extra", {"write", kDomain, "key", "a", "b"}, "use -array"},
        {"write without value", {"write", kDomain, "key"}, "usage: defaults write"},
        {"string with NUL", {"write", kDomain, "key", std::string("a\0b", 3)}, "NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = run(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        // Running with no arguments prints the general usage text, so that row is excused from the
        // one-line rule.
        if (!c.args.empty()) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // Checked after every row, so the trace names the very command that changed the value.
        EXPECT_EQ(stored("key"), PropertyList(5));
    }
}

TEST_F(DefaultsCommandTest, HelpNeedsNoDeviceRoot) {
    ::unsetenv("DEVICE_ROOT");
    // The three spellings must all succeed with the variable unset, since help touches no device
    // files.
    for (const char* spelling : {"help", "--help", "-h"}) {
        SCOPED_TRACE(spelling);
        Result r = run({spelling});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("defaults write DOMAIN KEY VALUE"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    // A command that does need the root fails here, which proves that the variable was really
    // unset while help ran.
    Result r = run({"read", kDomain});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "defaults: DEVICE_ROOT is not set; it names the directory that holds the "
                     "device's files\n");
}

} // namespace

namespace {

// A device path; root.host() turns it into the matching path on the host where a system call needs
// one.
const std::string kFile = std::string(Preferences::kDirectory) + "/com.zentrova.LumioraPrefs.plist";

// Recognises a copy by the ".corrupt-" in its name and leaves the rest of the name open, so
// callers look names up here instead of predicting them.
std::vector<std::string> setAsideCopies(const TemporaryDeviceRoot& root) {
    std::vector<std::string> copies;
    for (const std::string& name : root.list(Preferences::kDirectory))
        if (name.find(".corrupt-") != std::string::npos) copies.push_back(name);
    return copies;
}

TEST_F(DefaultsCommandTest, ADamagedFileIsSaidToBeDamagedAndWhereItWasSetAside) {
    // Reading the domain and reading one key must both report the damage. The two argument lists
    // have 2 and 3 words, which is enough to tell them apart in the trace.
    for (const std::vector<std::string>& read :
         {std::vector<std::string>{"read", kDomain}, {"read", kDomain, "toggleLumiora"}}) {
        SCOPED_TRACE(read.size());
        // The first eight bytes are the signature of a binary property list, but the three after
        // them are too few to hold the rest of one.
        const PropertyList::Bytes damaged = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
        root.writeFile(kFile, damaged);
        Result r = run(read);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> copies = setAsideCopies(root);
        // Asserted because copies[0] is used below. The unlink at the end of each round is what
        // keeps the count at one in the second round.
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(r.err, "defaults: the settings file of com.zentrova.LumioraPrefs was damaged; it "
                         "was set aside as /var/mobile/Library/Preferences/" +
                             copies[0] + " and the domain is empty now\n");
        // Setting a file aside must keep its bytes unchanged, so that the settings can still be
        // examined or recovered.
        EXPECT_EQ(root.readFile(std::string(Preferences::kDirectory) + "/" + copies[0]), damaged);
        // Once set aside, the domain is simply empty.
        EXPECT_EQ(run({"read", kDomain}).err, "Domain com.zentrova.LumioraPrefs does not exist\n");
        ::unlink(root.host(std::string(Preferences::kDirectory) + "/" + copies[0]).c_str());
    }
}

// Damages the same settings file five times and checks both how many copies remain and which ones.
TEST_F(DefaultsCommandTest, OnlyTheNewestThreeSetAsideCopiesAreKept) {
    std::vector<std::string> kept;
    for (uint8_t i = 0; i < 5; ++i) {
        // The last byte numbers the round, which later tells from a copy's content when it was
        // made.
        root.writeFile(kFile, {'b', 'p', 'l', 'i', 's', 't', '0', '0', i});
        // It is this read that finds the damage and moves the file away, so it has to come before
        // the copies are counted.
        ASSERT_EQ(run({"read", kDomain}).status, 1);
        const std::vector<std::string> copies = setAsideCopies(root);
        // The count grows 1, 2, 3 and then stays at the limit.
        ASSERT_EQ(copies.size(), std::min<size_t>(i + 1, Preferences::kMaxSetAsideCopies));
    }
    // The three left hold the last three damaged files.
    std::set<uint8_t> contents;
    // The final byte of each copy is its round number, so no assumption about the names or their
    // order is needed.
    for (const std::string& copy : setAsideCopies(root))
        contents.insert(root.readFile(std::string(Preferences::kDirectory) + "/" + copy)->back());
    // Rounds 0 and 1 are the oldest and must be the ones dropped.
    EXPECT_EQ(contents, (std::set<uint8_t>{2, 3, 4}));
}

TEST_F(DefaultsCommandTest, FailedWritesSayWhy) {
    // mkdir makes one level at a time, so the parents are created from the top down.
    ASSERT_EQ(::mkdir(root.host("/var").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.host("/var/mobile").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.host("/var/mobile/Library").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.host(Preferences::kDirectory).c_str(), 0755), 0);
    // Unlike a missing permission, which the superuser would pass, this stops the write for any
    // user and gives a fixed reason to compare.
    ASSERT_EQ(::mkdir(root.host(kFile).c_str(), 0755), 0); // a directory where the file goes
    Result r = run({"write", kDomain, "toggleLumiora", "-bool", "YES"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "defaults: could not write toggleLumiora in com.zentrova.LumioraPrefs: Is a "
                     "directory\n");
}

TEST_F(DefaultsCommandTest, RefusesTheMachinesOwnRoot) {
    for (const char* machine : {"/", "//", "/tmp/.."}) {
        SCOPED_TRACE(machine);
        ::setenv("DEVICE_ROOT", machine, 1);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"read", kDomain},
                                                     {"write", kDomain, "k", "v"},
                                                     {"delete", kDomain}}) {
            Result r = run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err,
                      "defaults: DEVICE_ROOT is the machine's own root (/); it must name the "
                      "directory that holds the device's files\n");
        }
    }
}

TEST_F(DefaultsCommandTest, HelpSaysHowStringsReadAsBooleansAndNumbers) {
    Result r = run({"help"});
    EXPECT_NE(r.out.find("boolForKey: reads the strings YES and true"), std::string::npos);
    // The line break is part of the searched text, so wrapping the help differently fails this
    // check.
    EXPECT_NE(r.out.find("intForKey: reads a\nnumeric string as its number"), std::string::npos);
}

} // namespace
