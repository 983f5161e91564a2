// What a hostile or careless user can plant in a device root: symbolic links that lead out of
// it, FIFOs and directories where files are expected, files at the names the store writes to.

#include <Foundation/DeviceRoot.h>
#include <Foundation/NSData.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/Preferences.h>
#include <Foundation/PropertyList.h>

#include <testing/Deadline.h>
#include <testing/HostFiles.h>
#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::runWithinDeadline;
using testsupport::TemporaryDeviceRoot;

namespace fs = std::filesystem;

namespace {

constexpr const char* kDomain = "com.zentrova.LumioraPrefs";
const std::string kDir = Preferences::kDirectory;
const std::string kFile = kDir + "/com.zentrova.LumioraPrefs.plist";

// A directory outside the device root, holding one file the root must never reach.
class Outside {
public:
    // The body runs after both members are initialised, so file() already has a directory to point
    // into.
    Outside() { EXPECT_TRUE(testsupport::writeHostFile(file(), "outside")); }
    const std::string& path() const { return _path; }
    std::string file() const { return _path + "/secret"; }
    std::string contents() const { return testsupport::readHostFile(file()).value_or(""); }
    // The names in the directory besides "secret".
    std::vector<std::string> strays() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(_path))
            if (entry.path().filename() != "secret") out.push_back(entry.path().filename());
        return out;
    }

private:
    // Must stay declared before _path: members are initialised in declaration order, and _path is
    // taken from this directory.
    testsupport::TemporaryDirectory _directory{"lum-outside"};
    std::string _path = _directory.path().string();
};

// The one byte, 7, that the tests write.
Ref<NSData> oneByte() {
    const uint8_t byte = 7;
    return NSData::dataWithBytes_length(&byte, 1);
}

void makeDirectory(const TemporaryDeviceRoot& root, const std::string& devicePath) {
    fs::create_directories(root.host(devicePath));
}

TEST(PlantedFiles, TheStoreNeverFollowsOrWaitsOnWhatIsPlantedAtItsNames) {
    using testsupport::Planted;
    struct Case {
        const char* name;
        std::string devicePath; // where the plant goes
        Planted plant;          // a link leads to the outside file
        bool writeSucceeds;     // the name is only a temporary one the writer need not use
    };
    const Case cases[] = {
        {"symlink at the old temporary name", kFile + ".tmp", Planted::LinkTo, true},
        {"FIFO at the old temporary name", kFile + ".tmp", Planted::Fifo, true},
        {"symlink as the lock", kFile + ".lock", Planted::LinkTo, false},
        {"FIFO as the lock", kFile + ".lock", Planted::Fifo, false},
        {"directory as the lock", kFile + ".lock", Planted::Directory, false},
        {"FIFO as the settings file", kFile, Planted::Fifo, false},
        {"directory as the settings file", kFile, Planted::Directory, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDeviceRoot root;
        Outside outside;
        makeDirectory(root, kDir);
        const std::string host = root.host(c.devicePath);
        ASSERT_TRUE(testsupport::plantHostFile(host, c.plant, outside.file()));
        const int status =
            runWithinDeadline([] { return Preferences().setValue("k", 1, kDomain); });
        ASSERT_NE(status, -1) << "the write blocked";
        EXPECT_EQ(status == 0, c.writeSucceeds);
        EXPECT_EQ(Preferences().copyValue("k", kDomain),
                  c.writeSucceeds ? std::optional<PropertyList>(1) : std::nullopt);
        // Nothing outside was written or created, and a refused plant is still there as it was.
        EXPECT_EQ(outside.contents(), "outside");
        EXPECT_TRUE(outside.strays().empty());
        struct stat st;
        if (!c.writeSucceeds) {
            ASSERT_EQ(::lstat(host.c_str(), &st), 0);
            EXPECT_EQ(S_ISLNK(st.st_mode), c.plant == Planted::LinkTo);
            EXPECT_EQ(S_ISFIFO(st.st_mode), c.plant == Planted::Fifo);
            EXPECT_EQ(S_ISDIR(st.st_mode), c.plant == Planted::Directory);
        }
        // A refused removal leaves the plant too, and never blocks.
        if (!c.writeSucceeds) {
            EXPECT_EQ(runWithinDeadline([] { return Preferences().removeDomain(kDomain); }), 1);
            EXPECT_EQ(::lstat(host.c_str(), &st), 0);
        }
    }
}

TEST(PlantedFiles, WritesLeaveNoTemporaryFileBehind) {
    TemporaryDeviceRoot root;
    Preferences prefs;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(prefs.setValue("k", i, kDomain));
    // The lock file is meant to remain next to the settings file. The exact comparison makes any
    // further name, such as a leftover temporary file, fail the test.
    EXPECT_EQ(root.list(kDir), (std::vector<std::string>{"com.zentrova.LumioraPrefs.plist",
                                                         "com.zentrova.LumioraPrefs.plist.lock"}));
}

// A writer killed between making its temporary file and renaming it leaves ".<name>.tmp-XXXXXX"
// behind. The next atomic write into that folder removes such leftovers, whatever file they were
// for, unless a live writer still holds one (and it is younger than a minute); what only looks
// like one (a link, a FIFO, a folder, another name) is left alone, without blocking.
TEST(PlantedFiles, LeftoversOfKilledWritersAreSweptBeforeTheNextWrite) {
    enum class Plant { Leftover, HeldByALiveWriter, HeldButOld, LinkOut, Fifo, Directory };
    struct Case {
        const char* name;
        const char* leftover;
        Plant plant;
        bool swept;
    };
    const Case cases[] = {
        {"leftover of the file written", ".Wallpaper1.png.tmp-Ab3dE9", Plant::Leftover, true},
        {"leftover of another wallpaper", ".Wallpaper7.png.tmp-Zz09aB", Plant::Leftover, true},
        {"held by a live writer", ".Wallpaper1.png.tmp-Live00", Plant::HeldByALiveWriter, false},
        {"held, but older than a minute", ".Wallpaper1.png.tmp-Old000", Plant::HeldButOld, true},
        {"a link out at a temporary name", ".Wallpaper1.png.tmp-Link00", Plant::LinkOut, false},
        {"a FIFO at a temporary name", ".Wallpaper1.png.tmp-Fifo00", Plant::Fifo, false},
        {"a folder at a temporary name", ".Wallpaper1.png.tmp-Dir000", Plant::Directory, false},
        {"not a temporary name: no dot", "Wallpaper1.png.tmp-Ab3dE9", Plant::Leftover, false},
        {"not a temporary name: short", ".Wallpaper1.png.tmp-Ab3", Plant::Leftover, false},
    };
    const std::string dir = "/var/NUV/Zentrova/Lumiora";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDeviceRoot root;
        Outside outside;
        makeDirectory(root, dir);
        const std::string host = root.host(dir + "/" + c.leftover);
        pid_t holder = -1;
        switch (c.plant) {
        case Plant::Leftover:
            ASSERT_TRUE(testsupport::writeHostFile(host, "half a picture"));
            break;
        case Plant::HeldByALiveWriter:
        case Plant::HeldButOld: {
            ASSERT_TRUE(testsupport::writeHostFile(host, "half a picture"));
            if (c.plant == Plant::HeldButOld) {
                const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), old, 0), 0);
            }
            // A writer still at work: another process holding the file's lock.
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            holder = ::fork();
            if (holder == 0) {
                const int fd = ::open(host.c_str(), O_RDONLY);
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
                (void)!::write(ready[1], "x", 1);
                ::pause();
                ::_exit(0);
            }
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            ::close(ready[1]);
            break;
        }
        case Plant::LinkOut:
        case Plant::Fifo:
        case Plant::Directory: {
            using testsupport::Planted;
            const Planted kind = c.plant == Plant::LinkOut ? Planted::LinkTo
                                 : c.plant == Plant::Fifo  ? Planted::Fifo
                                                           : Planted::Directory;
            ASSERT_TRUE(testsupport::plantHostFile(host, kind, outside.file()));
            break;
        }
        }
        const std::vector<std::string> outsideBefore = testsupport::listHostTree(outside.path());
        // In a child under a deadline: a FIFO opened as a file would block the write for ever.
        EXPECT_EQ(runWithinDeadline([&] {
                      return oneByte()->writeToFile_atomically(dir + "/Wallpaper1.png", true);
                  }),
                  0);
        struct stat st;
        EXPECT_EQ(::lstat(host.c_str(), &st) != 0, c.swept);
        EXPECT_EQ(root.readFile(dir + "/Wallpaper1.png"), std::vector<uint8_t>{7});
        EXPECT_EQ(testsupport::listHostTree(outside.path()), outsideBefore);
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
    }
}

// Each kind of file the device reads or writes, reached through a symbolic link that would lead
// out of the root if it were followed on the host.
TEST(SymlinksOutOfTheRoot, ResolveInsideTheRootForEveryKindOfFile) {
    enum class Link { Absolute, DotDot };
    for (Link link : {Link::Absolute, Link::DotDot}) {
        SCOPED_TRACE(link == Link::Absolute ? "absolute link" : "dot-dot link");
        auto plant = [&](const TemporaryDeviceRoot& root, const Outside& outside,
                         const std::string& at, const std::string& outsideName) {
            fs::create_directories(fs::path(root.host(at)).parent_path());
            std::string target = outside.path() + "/" + outsideName;
            if (link == Link::DotDot) {
                target.clear();
                for (const char c : at.substr(1))
                    if (c == '/') target += "../";
                for (int i = 0; i < 20; ++i)
                    target += "../";
                target += fs::path(outside.path()).relative_path().string() + "/" + outsideName;
            }
            ASSERT_EQ(::symlink(target.c_str(), root.host(at).c_str()), 0);
        };

        {
            SCOPED_TRACE("settings file read, then written");
            TemporaryDeviceRoot root;
            Outside outside;
            const PropertyList planted = PropertyList::dictionary().set("stolen", 1);
            ASSERT_TRUE(outside.file().size());
            ASSERT_TRUE(
                testsupport::writeHostFile(outside.path() + "/prefs.plist", *planted.toBinary()));
            plant(root, outside, kFile, "prefs.plist");
            Preferences prefs;
            EXPECT_EQ(prefs.copyValue("stolen", kDomain), std::nullopt);
            ASSERT_TRUE(prefs.setValue("k", 1, kDomain));
            EXPECT_EQ(Preferences().copyValue("stolen", kDomain), std::nullopt);
            EXPECT_EQ(PropertyList::readFromFile(kFile)->valueForKey("stolen"), nullptr);
        }
        {
            SCOPED_TRACE("data and property lists read");
            TemporaryDeviceRoot root;
            Outside outside;
            plant(root, outside, "/var/NUV/Zentrova/Lumiora/Wallpaper1.png", "secret");
            EXPECT_FALSE(
                NSData::dataWithContentsOfFile("/var/NUV/Zentrova/Lumiora/Wallpaper1.png"));
            EXPECT_FALSE(PropertyList::readFromFile("/var/NUV/Zentrova/Lumiora/Wallpaper1.png"));
            EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(
                "/var/NUV/Zentrova/Lumiora/Wallpaper1.png"));
        }
        {
            SCOPED_TRACE("data written, plainly and atomically, through a linked folder");
            TemporaryDeviceRoot root;
            Outside outside;
            plant(root, outside, "/var/NUV/Zentrova/Lumiora", "");
            Ref<NSData> data = oneByte();
            EXPECT_FALSE(data->writeToFile_atomically("/var/NUV/Zentrova/Lumiora/a.png", true));
            EXPECT_FALSE(data->writeToFile_atomically("/var/NUV/Zentrova/Lumiora/b.png", false));
            EXPECT_TRUE(outside.strays().empty());
        }
        {
            SCOPED_TRACE("data written over a linked file");
            TemporaryDeviceRoot root;
            Outside outside;
            plant(root, outside, "/var/w.png", "secret");
            Ref<NSData> data = oneByte();
            // The link leads nowhere inside the root, so the plain write has no file to open;
            // the atomic one replaces the link itself.
            EXPECT_FALSE(data->writeToFile_atomically("/var/w.png", false));
            EXPECT_TRUE(data->writeToFile_atomically("/var/w.png", true));
            EXPECT_EQ(outside.contents(), "outside");
            EXPECT_EQ(root.readFile("/var/w.png"), std::vector<uint8_t>{7});
        }
        {
            SCOPED_TRACE("directories made, listed and removed through a linked folder");
            TemporaryDeviceRoot root;
            Outside outside;
            plant(root, outside, "/var/mobile", "");
            NSFileManager* fm = NSFileManager::defaultManager();
            // Inside the root the link leads nowhere, and nothing is made through it.
            EXPECT_FALSE(fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
                "/var/mobile/Library/SpringBoard", true, nullptr, nullptr));
            EXPECT_EQ(fm->contentsOfDirectoryAtPath_error("/var/mobile", nullptr), std::nullopt);
            // Removing the folder removes the link alone.
            EXPECT_TRUE(fm->removeItemAtPath_error("/var/mobile", nullptr));
            EXPECT_TRUE(outside.strays().empty());
            EXPECT_EQ(outside.contents(), "outside");
        }
    }
}

TEST(SymlinksOutOfTheRoot, AnAbsoluteLinkInsideTheRootPointsInsideIt) {
    TemporaryDeviceRoot root;
    root.writeFile("/real/Wallpaper.png", {1, 2, 3});
    fs::create_directories(root.host("/var"));
    // On the host this target would be a /real directory at the top of the machine. Reading back
    // the three bytes written above shows that the leading slash was taken as the device root.
    ASSERT_EQ(::symlink("/real/Wallpaper.png", root.host("/var/w.png").c_str()), 0);
    Ref<NSData> data = NSData::dataWithContentsOfFile("/var/w.png");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->length(), 3u);
}

TEST(FifosAndDirectories, AreRefusedWithoutBlockingWhereAFileIsMeant) {
    TemporaryDeviceRoot root;
    fs::create_directories(root.host("/var"));
    ASSERT_EQ(::mkfifo(root.host("/var/fifo").c_str(), 0644), 0);
    fs::create_directories(root.host("/var/dir"));
    for (const char* path : {"/var/fifo", "/var/dir"}) {
        SCOPED_TRACE(path);
        const std::string p = path;
        EXPECT_EQ(runWithinDeadline([&] { return bool(NSData::dataWithContentsOfFile(p)); }), 1);
        EXPECT_EQ(runWithinDeadline([&] { return bool(PropertyList::readFromFile(p)); }), 1);
        EXPECT_EQ(runWithinDeadline([&] { return oneByte()->writeToFile_atomically(p, false); }),
                  1);
    }
    EXPECT_EQ(DeviceRoot::openRegularAt(DeviceRoot::openRoot().get(), "/var/dir", O_RDONLY).get(),
              -1);
    EXPECT_EQ(errno, EISDIR);
}

} // namespace
