#include <Foundation/Preferences.h>

#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

using testsupport::TemporaryDeviceRoot;

using namespace std::string_literals;
using Bytes = PropertyList::Bytes;

namespace {

// `levels` arrays, each inside the next: with the domain's dictionary around them, one level
// more than a file may hold once `levels` is kMaxDepth + 1.
PropertyList nestedArrays(size_t levels) {
    // Starts with the innermost empty array and wraps it levels - 1 times, so 3 gives [[[]]].
    PropertyList v = PropertyList::array();
    for (size_t i = 1; i < levels; ++i)
        v = PropertyList::array().append(v);
    return v;
}

constexpr const char* kDomain = "com.zentrova.LumioraPrefs";
const std::string kDir = Preferences::kDirectory;
// A device path: root.readFile and root.writeFile take it as it is, while system calls need
// root.host(kFile).
const std::string kFile = kDir + "/com.zentrova.LumioraPrefs.plist";

// Copies the characters without a terminating NUL, so a file written from a literal holds just its
// text.
Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A failed stat is reported but does not stop the caller, which then gets a zeroed struct.
struct stat statOf(const std::string& hostPath) {
    struct stat st {};
    EXPECT_EQ(::stat(hostPath.c_str(), &st), 0) << hostPath;
    return st;
}

// The inode catches a replaced file, while size and times catch a rewrite in place. The change
// time matters because a program can set the modification time back but not this one. Access time
// is left out, as plain reads may move it.
bool sameFileState(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Returns once a change made from now on is stamped later than `t`. Files are stamped from the
// kernel's coarse clock (or a finer one, never behind it), so waiting for the coarse clock to
// pass `t` is enough however coarse the ticks.
void waitForTheFileClockToPass(const timespec& t) {
    timespec now{};
    while (::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
           (now.tv_sec < t.tv_sec || (now.tv_sec == t.tv_sec && now.tv_nsec <= t.tv_nsec)))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Lists the copies of damaged files kept beside the domain's file. Searching with rfind at
// position 0 accepts a match at the start of the name and nowhere else.
std::vector<std::string> asideFiles(const TemporaryDeviceRoot& root) {
    std::vector<std::string> out;
    for (const std::string& name : root.list(kDir))
        if (name.rfind("com.zentrova.LumioraPrefs.plist.corrupt-", 0) == 0) out.push_back(name);
    return out;
}

// A domain without a file reads as an empty map, while a missing key reads as nullopt.
TEST(Preferences, StoresReadsAndRemovesValues) {
    TemporaryDeviceRoot root;
    Preferences prefs;
    EXPECT_EQ(prefs.copyValue("toggleLumiora", kDomain), std::nullopt);
    EXPECT_EQ(prefs.copyDomain(kDomain), (std::map<std::string, PropertyList>{}));

    // The first write makes the preferences directory.
    ASSERT_TRUE(prefs.setValue("toggleLumiora", true, kDomain));
    ASSERT_TRUE(prefs.setValue("totalPages", 3, kDomain));
    const PropertyList pages =
        PropertyList::array().append("Wallpaper0").append("Wallpaper1").append("Wallpaper2");
    ASSERT_TRUE(prefs.setValue("imageArray", pages, kDomain));
    EXPECT_EQ(prefs.copyValue("toggleLumiora", kDomain), PropertyList(true));
    EXPECT_EQ(prefs.copyValue("imageArray", kDomain), pages);

    // What is on disk is a binary list holding exactly that, as any other reader sees it.
    std::optional<Bytes> file = root.readFile(kFile);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file->begin(), file->begin() + 8), "bplist00");
    EXPECT_EQ(PropertyList::fromBytes(*file), PropertyList::dictionary()
                                                  .set("toggleLumiora", true)
                                                  .set("totalPages", 3)
                                                  .set("imageArray", pages));

    // Setting nullopt removes the key: three were stored, so two remain.
    ASSERT_TRUE(prefs.setValue("totalPages", std::nullopt, kDomain));
    EXPECT_EQ(prefs.copyValue("totalPages", kDomain), std::nullopt);
    EXPECT_EQ(prefs.copyDomain(kDomain)->size(), 2u);
    // A separate instance has its own cache, so its answers have to come from the file.
    Preferences other;
    EXPECT_EQ(other.copyValue("totalPages", kDomain), std::nullopt);
    EXPECT_EQ(other.copyValue("toggleLumiora", kDomain), PropertyList(true));

    ASSERT_TRUE(prefs.removeDomain(kDomain));
    EXPECT_FALSE(root.readFile(kFile));
    EXPECT_EQ(prefs.copyDomain(kDomain)->size(), 0u);
    // This instance had true cached from the read above and must notice that the file is gone.
    EXPECT_EQ(other.copyValue("toggleLumiora", kDomain), std::nullopt);
    // Removing what is not there succeeds, with or without a directory.
    EXPECT_TRUE(prefs.removeDomain(kDomain));
    EXPECT_TRUE(prefs.setValue("absent", std::nullopt, kDomain));
    TemporaryDeviceRoot empty;
    EXPECT_TRUE(prefs.removeDomain(kDomain));
}

// A domain becomes part of a file name, so slashes, spaces, NULs, non-ASCII bytes and empty
// components are refused, as is a name without a dot.
TEST(Preferences, RefusesBadDomainsAndKeys) {
    TemporaryDeviceRoot root;
    Preferences prefs;
    // The s suffix keeps an embedded NUL and what follows it; a plain literal would be cut there
    // and test com.example instead. The last entry has kMaxDomainLength - 3 letters plus four more
    // characters, one over the limit.
    const std::string domains[] = {
        "",
        "/",
        ".",
        "..",
        "com",
        "com.",
        ".com.example",
        "com..example",
        "com.example.",
        "com. example",
        "com.exam ple",
        "com.example\0.x"s,
        "com.example\0"s,
        "com/example.app",
        "../../etc.passwd",
        "com.example/../../x",
        "com.example.app.plist/x",
        "com.\xc3\xa9xample",
        std::string(Preferences::kMaxDomainLength - 3, 'a') + ".bcd",
    };
    for (const std::string& domain : domains) {
        SCOPED_TRACE(domain);
        EXPECT_FALSE(Preferences::isValidDomain(domain));
        EXPECT_EQ(prefs.copyValue("k", domain), std::nullopt);
        EXPECT_FALSE(prefs.setValue("k", 1, domain));
        // nullopt marks a refusal here, unlike the empty map that a valid domain without a file
        // gives.
        EXPECT_EQ(prefs.copyDomain(domain), std::nullopt);
        EXPECT_FALSE(prefs.removeDomain(domain));
        EXPECT_EQ(Preferences::devicePathForDomain(domain), std::nullopt);
    }
    // A key may be neither empty nor hold a NUL byte; writes fail and reads find nothing.
    for (const std::string& key : {""s, "a\0b"s}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(prefs.setValue(key, 1, kDomain));
        EXPECT_EQ(prefs.copyValue(key, kDomain), std::nullopt);
    }
    // Nothing was created anywhere.
    EXPECT_TRUE(root.list("/").empty());

    // The longest allowed name, and the usual shapes, are fine.
    const std::string longest = std::string(Preferences::kMaxDomainLength - 4, 'a') + ".bcd";
    // The first name has kMaxDomainLength - 4 letters plus four characters, exactly the limit.
    // Digits, hyphens and underscores are allowed as well.
    for (const std::string& domain :
         {longest, "com.apple.springboard"s, "a.b"s, "com.my-app.under_score.9"s}) {
        SCOPED_TRACE(domain);
        EXPECT_TRUE(Preferences::isValidDomain(domain));
        EXPECT_TRUE(prefs.setValue("k", 1, domain));
        EXPECT_EQ(prefs.copyValue("k", domain), PropertyList(1));
    }
}

// The variable is cleared after the root is made, so there is no place left for device paths to
// resolve to. Even removeDomain fails then, although it succeeds when just the file is missing.
TEST(Preferences, WithoutADeviceRootNothingIsReadOrWritten) {
    TemporaryDeviceRoot root;
    ::unsetenv("DEVICE_ROOT");
    Preferences prefs;
    EXPECT_FALSE(prefs.setValue("k", 1, kDomain));
    EXPECT_EQ(prefs.copyValue("k", kDomain), std::nullopt);
    EXPECT_EQ(prefs.copyDomain(kDomain), std::nullopt);
    EXPECT_FALSE(prefs.removeDomain(kDomain));
}

TEST(Preferences, RefusesValuesItCannotStore) {
    TemporaryDeviceRoot root;
    Preferences prefs;
    ASSERT_TRUE(prefs.setValue("kept", 1, kDomain));
    const std::optional<Bytes> before = root.readFile(kFile);
    EXPECT_FALSE(prefs.setValue("huge", Bytes(Preferences::kMaxFileSize), kDomain));
    EXPECT_FALSE(prefs.setValue("deep", nestedArrays(PropertyList::kMaxDepth + 1), kDomain));
    EXPECT_EQ(root.readFile(kFile), before);
    EXPECT_EQ(prefs.copyValue("huge", kDomain), std::nullopt);
    EXPECT_EQ(prefs.copyValue("kept", kDomain), PropertyList(1));
}

TEST(Preferences, CachedReadsDoNotReopenTheFile) {
    TemporaryDeviceRoot root;
    Preferences writer;
    ASSERT_TRUE(writer.setValue("totalPages", 4, kDomain));

    // A fresh instance starts with its counters at zero and an empty cache, so its first read has
    // to open the file.
    Preferences reader;
    EXPECT_EQ(reader.copyValue("totalPages", kDomain), PropertyList(4));
    EXPECT_EQ(reader.statistics().fileReads, 1u);
    // Missing keys are answered from the cache too: 200 lookups here, and the count of file reads
    // stays at 1.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(reader.copyValue("totalPages", kDomain), PropertyList(4));
        EXPECT_EQ(reader.copyValue("missing", kDomain), std::nullopt);
    }
    EXPECT_EQ(reader.copyDomain(kDomain)->size(), 1u);
    EXPECT_EQ(reader.statistics().fileReads, 1u);

    // A writer's own cache is what it wrote: it never reads its own file back.
    EXPECT_EQ(writer.copyValue("totalPages", kDomain), PropertyList(4));
    EXPECT_EQ(writer.statistics().fileReads, 0u);

    // Another writer replaces the file: the next read sees the new identity and reads once.
    ASSERT_TRUE(writer.setValue("totalPages", 5, kDomain));
    EXPECT_EQ(reader.copyValue("totalPages", kDomain), PropertyList(5));
    EXPECT_EQ(reader.copyValue("totalPages", kDomain), PropertyList(5));
    // One read for the first load and one for the replacement; the second lookup of 5 came from
    // the cache.
    EXPECT_EQ(reader.statistics().fileReads, 2u);
}

TEST(Preferences, ExternalRewritesArePickedUp) {
    TemporaryDeviceRoot root;
    Preferences prefs;
    ASSERT_TRUE(prefs.setValue("n", 1, kDomain));
    EXPECT_EQ(prefs.copyValue("n", kDomain), PropertyList(1));

    // A tool rewrites the file in place with bytes of the same size, keeping the modification
    // time: only the change time (and the contents) differ, once the clock has moved past the
    // previous change time.
    const std::string host = root.host(kFile);
    const struct stat before = statOf(host);
    const Bytes replacement = *PropertyList::dictionary().set("n", 2).toBinary();
    ASSERT_EQ(replacement.size(), static_cast<size_t>(before.st_size));
    waitForTheFileClockToPass(before.st_ctim);
    {
        int fd = ::open(host.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, replacement.data(), replacement.size()),
                  static_cast<ssize_t>(replacement.size()));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }
    const struct stat after = statOf(host);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_FALSE(after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
                 after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    EXPECT_EQ(prefs.copyValue("n", kDomain), PropertyList(2));

    // Rewritten with another size, and then removed.
    root.writeFile(kFile, *PropertyList::dictionary().set("n", "three").toBinary());
    EXPECT_EQ(prefs.copyValue("n", kDomain), PropertyList("three"));
    ASSERT_EQ(::unlink(host.c_str()), 0);
    EXPECT_EQ(prefs.copyValue("n", kDomain), std::nullopt);

    // The file the reader holds stays intact under another name while a new one takes its
    // place: moved away, or kept through a second hard link while another is renamed over it.
    struct Move {
        const char* name;
        bool hardLink;
    };
    for (const Move& move : {Move{"moved away", false}, Move{"hard link kept", true}}) {
        SCOPED_TRACE(move.name);
        root.writeFile(kFile, *PropertyList::dictionary().set("n", "before").toBinary());
        EXPECT_EQ(prefs.copyValue("n", kDomain), PropertyList("before"));
        const std::string kept = host + ".kept";
        if (move.hardLink)
            ASSERT_EQ(::link(host.c_str(), kept.c_str()), 0);
        else
            ASSERT_EQ(::rename(host.c_str(), kept.c_str()), 0);
        root.writeFile(kFile + ".new", *PropertyList::dictionary().set("n", "after").toBinary());
        ASSERT_EQ(::rename((host + ".new").c_str(), host.c_str()), 0);
        EXPECT_EQ(prefs.copyValue("n", kDomain), PropertyList("after"));
        ASSERT_EQ(::unlink(kept.c_str()), 0);
    }
    ASSERT_EQ(::unlink(host.c_str()), 0);
    EXPECT_EQ(prefs.copyValue("n", kDomain), std::nullopt);
    // An XML file is read too, and the next write turns it binary.
    root.writeFile(kFile, bytesOf("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                  "<key>n</key><integer>4</integer></dict></plist>"));
    EXPECT_EQ(prefs.copyValue("n", kDomain), PropertyList(4));
    ASSERT_TRUE(prefs.setValue("m", 5, kDomain));
    const std::optional<Bytes> rewritten = root.readFile(kFile);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(PropertyList::fromBytes(*rewritten),
              PropertyList::dictionary().set("n", 4).set("m", 5));
    EXPECT_EQ(std::string(rewritten->begin(), rewritten->begin() + 8), "bplist00");
}

TEST(Preferences, WritingTheStoredValueTouchesNothing) {
    TemporaryDeviceRoot root;
    Preferences prefs;
    const PropertyList pages = PropertyList::array().append("Wallpaper0");
    ASSERT_TRUE(prefs.setValue("imageArray", pages, kDomain));
    ASSERT_TRUE(prefs.setValue("totalPages", 1, kDomain));
    const std::string host = root.host(kFile);
    const struct stat before = statOf(host);
    const struct stat lockBefore = statOf(host + ".lock");
    const auto stats = prefs.statistics();

    // Anything written from here on would carry a later time than the files have now.
    waitForTheFileClockToPass(before.st_ctim);
    waitForTheFileClockToPass(lockBefore.st_ctim);
    EXPECT_TRUE(prefs.setValue("imageArray", PropertyList::array().append("Wallpaper0"), kDomain));
    EXPECT_TRUE(prefs.setValue("totalPages", 1, kDomain));
    EXPECT_TRUE(prefs.setValue("neverThere", std::nullopt, kDomain));
    EXPECT_EQ(prefs.statistics().fileWrites, stats.fileWrites);
    EXPECT_EQ(prefs.statistics().fileReads, stats.fileReads);
    EXPECT_TRUE(sameFileState(statOf(host), before));
    EXPECT_TRUE(sameFileState(statOf(host + ".lock"), lockBefore));

    // The same key with a value of another type is a change.
    EXPECT_TRUE(prefs.setValue("totalPages", true, kDomain));
    EXPECT_EQ(prefs.statistics().fileWrites, stats.fileWrites + 1);
    EXPECT_EQ(Preferences().copyValue("totalPages", kDomain), PropertyList(true));
}

// Inode numbers are reused and coarse clocks repeat timestamps, so a file put in place could
// otherwise look exactly like the one a reader has cached: each new file is stamped later than
// the one it replaces, even when that one's time lies ahead of the clock.
TEST(Preferences, ReplacementFilesAreStampedLaterThanTheFileTheyReplace) {
    TemporaryDeviceRoot root;
    Preferences prefs;
    ASSERT_TRUE(prefs.setValue("n", 1, kDomain));
    const std::string host = root.host(kFile);
    timespec future;
    ::clock_gettime(CLOCK_REALTIME, &future);
    // One hour ahead of the clock, so stamping a replacement with the current time alone would
    // make it older than the file it replaces.
    future.tv_sec += 3600;
    const timespec times[2] = {future, future};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);

    for (int i = 2; i < 5; ++i) {
        const struct stat before = statOf(host);
        // A new writer in each round, while prefs holds a cached copy that it has to find stale.
        ASSERT_TRUE(Preferences().setValue("n", i, kDomain));
        const struct stat after = statOf(host);
        // Seconds decide first and nanoseconds break a tie: 10 s 5 ns is later than 10 s 4 ns.
        EXPECT_TRUE(after.st_mtim.tv_sec > before.st_mtim.tv_sec ||
                    (after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                     after.st_mtim.tv_nsec > before.st_mtim.tv_nsec));
        // The stamp moves just past the old one and does not jump: after three replacements it is
        // still at most one whole second beyond the future time.
        EXPECT_LT(after.st_mtim.tv_sec - future.tv_sec, 2);
        EXPECT_EQ(prefs.copyValue("n", kDomain), PropertyList(i));
    }
}

// Damage here means a file that does not parse, one larger than kMaxFileSize, or a root that is
// not a dictionary. Reads treat it as empty and leave it in place; the next write moves it aside
// under a .corrupt- name and starts a new file.
TEST(Preferences, DamagedFilesReadEmptyAndAreSetAsideOnTheNextWrite) {
    const Bytes valid = *PropertyList::dictionary().set("a", 1).set("b", "two").toBinary();
    // A well-formed list whose size is its one problem: the blob by itself is already a byte over
    // the limit.
    Bytes oversized = *PropertyList::dictionary()
                           .set("blob", Bytes(Preferences::kMaxFileSize + 1, 0x5a))
                           .toBinary();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The truncated case loses its last five bytes, which belong to the trailer that a reader of a
    // binary list starts from.
    const Case cases[] = {
        {"garbage", bytesOf("definitely not a property list")},
        {"empty file", {}},
        {"truncated", Bytes(valid.begin(), valid.begin() + valid.size() - 5)},
        {"oversized but otherwise valid", oversized},
        {"array root", *PropertyList::array().append(1).toBinary()},
        {"string root", *PropertyList("just a string").toBinary()},
        {"xml array root", bytesOf("<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                                   "<integer>1</integer></array></plist>")},
        {"unterminated xml", bytesOf("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDeviceRoot root;
        root.writeFile(kFile, c.bytes);
        Preferences prefs;
        EXPECT_EQ(prefs.copyValue("a", kDomain), std::nullopt);
        EXPECT_EQ(prefs.copyDomain(kDomain)->size(), 0u);
        EXPECT_TRUE(asideFiles(root).empty());

        ASSERT_TRUE(prefs.setValue("fresh", 1, kDomain));
        const std::vector<std::string> aside = asideFiles(root);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(root.readFile(kDir + "/" + aside[0]), c.bytes);
        EXPECT_EQ(prefs.statistics().filesSetAside, 1u);
        // The new file starts from an empty dictionary, with nothing carried over from the damaged
        // one.
        EXPECT_EQ(PropertyList::fromBytes(*root.readFile(kFile)),
                  PropertyList::dictionary().set("fresh", 1));
        EXPECT_EQ(Preferences().copyDomain(kDomain)->size(), 1u);
    }
}

TEST(Preferences, SetAsideNeverOverwritesAnEarlierCopy) {
    TemporaryDeviceRoot root;
    Preferences prefs;
    // Three damaged files in a row, within the same second: each copy keeps its own bytes.
    for (int i = 0; i < 3; ++i) {
        root.writeFile(kFile, bytesOf("damaged " + std::to_string(i)));
        // The write finds the damaged file just put in place, moves it aside and stores k in a new
        // one, which the next round overwrites with damage again.
        ASSERT_TRUE(prefs.setValue("k", i, kDomain));
    }
    std::vector<std::string> aside = asideFiles(root);
    ASSERT_EQ(aside.size(), 3u);
    // Contents are collected as well, since three names alone would not show that the bytes
    // differ.
    std::set<std::string> contents;
    for (const std::string& name : aside) {
        std::optional<Bytes> b = root.readFile(kDir + "/" + name);
        ASSERT_TRUE(b);
        contents.insert(std::string(b->begin(), b->end()));
    }
    EXPECT_EQ(contents, (std::set<std::string>{"damaged 0", "damaged 1", "damaged 2"}));

    // removeDomain keeps a damaged file aside too, instead of deleting it; the oldest copy goes,
    // as only the newest kMaxSetAsideCopies are kept.
    root.writeFile(kFile, bytesOf("damaged 3"));
    EXPECT_TRUE(prefs.removeDomain(kDomain));
    EXPECT_FALSE(root.readFile(kFile));
    // Four files were damaged and three copies remain, so damaged 0 is the one that has gone.
    contents.clear();
    for (const std::string& name : asideFiles(root)) {
        std::optional<Bytes> b = root.readFile(kDir + "/" + name);
        ASSERT_TRUE(b);
        contents.insert(std::string(b->begin(), b->end()));
    }
    EXPECT_EQ(contents, (std::set<std::string>{"damaged 1", "damaged 2", "damaged 3"}));
}

TEST(Preferences, ThreadsOfOneProcessLoseNoWrite) {
    TemporaryDeviceRoot root;
    // The threads share one instance, so its cache and the file are both used at the same time.
    Preferences& prefs = Preferences::shared();
    constexpr int kThreads = 4;
    constexpr int kWrites = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop variable changes while the
        // thread runs.
        threads.emplace_back([&prefs, t] {
            for (int i = 0; i < kWrites; ++i) {
                // A key such as t2-17 belongs to one thread, so the read after the write has one
                // right answer whatever the others do.
                const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(prefs.setValue(key, i, kDomain));
                EXPECT_EQ(prefs.copyValue(key, kDomain), PropertyList(i));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // A fresh instance counts 4 * 50 = 200 keys in the file; a write based on an old copy would
    // have dropped another thread's key.
    EXPECT_EQ(Preferences().copyDomain(kDomain)->size(), static_cast<size_t>(kThreads * kWrites));
}

} // namespace
