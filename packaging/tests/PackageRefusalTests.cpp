// Packages that would make the host's dpkg write outside the device root are refused before dpkg
// runs: exit status 2, one line naming the package, the member and why, nothing written inside
// or outside. Each package is built here: its data archive written member by member with
// libarchive (dpkg-deb -b cannot make such names), wrapped in an ar archive as dpkg-deb makes one.
#include <testing/HostFiles.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

namespace fs = std::filesystem;

// One member of a package's data archive.
struct Member {
    // The kind picks the tar entry type and mode in tarOf, and only File carries bytes. A new kind
    // needs its own case in that switch, which has no default.
    enum class Kind { File, Folder, Link, HardLink, CharacterDevice };
    Kind kind;
    std::string name;
    // Read only for Link and HardLink; the other kinds pass "" here and it is ignored.
    std::string target; // a link's target, a hard link's member
};

// Writes the members in the order given and passes each name to libarchive unchanged, so a case
// controls both what a name looks like and which member comes before which.
std::string tarOf(const std::vector<Member>& members) {
    archive* writer = archive_write_new();
    archive_write_set_format_gnutar(writer);
    // The whole archive has to fit in this fixed buffer, since libarchive writes into it and does
    // not grow it. 1 << 20 is 1048576 bytes, far more than a few members of one short text each
    // need.
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const Member& m : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, m.name.c_str());
        archive_entry_set_uid(entry, 0);
        archive_entry_set_gid(entry, 0);
        archive_entry_set_mtime(entry, 1700000000, 0);
        const std::string content = "planted\n";
        switch (m.kind) {
        case Member::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The tar header records the size, so it has to be set before the header is written
            // and must match the bytes that follow: 8 for "planted\n".
            archive_entry_set_size(entry, la_int64_t(content.size()));
            break;
        case Member::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Member::Kind::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, m.target.c_str());
            break;
        case Member::Kind::HardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // With a hard link target set, the entry is written as a link to another member, so it
            // has no size and no content of its own.
            archive_entry_set_hardlink(entry, m.target.c_str());
            break;
        case Member::Kind::CharacterDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_perm(entry, 0666);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns a string.
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
        if (m.kind == Member::Kind::File)
            archive_write_data(writer, content.data(), content.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and still adds to `used`, so the result may be cut
    // from the buffer only after this.
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

// An ar archive of `files`, in order, as dpkg-deb writes a package.
std::string arOf(const std::vector<std::pair<std::string, std::string>>& files) {
    // The archive starts with this magic once; each member then follows as a 60-byte header and
    // its content.
    std::string out = "!<arch>\n";
    for (const auto& [name, content] : files) {
        // The fields are 16 + 12 + 6 + 6 + 8 + 10 characters plus the two closing ones, 60 in all,
        // and one more byte for the terminating NUL. A name longer than 16 characters would push
        // the later fields out of place; the longest used here, "debian-binary", has 13.
        char header[61];
        std::snprintf(header, sizeof header, "%-16s%-12d%-6d%-6d%-8o%-10zu`\n", name.c_str(),
                      1700000000, 0, 0, 0100644, content.size());
        // The length is given explicitly so that the NUL stays out of the archive.
        out += std::string(header, 60) + content;
        // Members start at even offsets. Content of 5 bytes gets one newline after it while its
        // header still says 5; the 4 bytes of "2.0\n" get none.
        if (content.size() % 2) out += '\n';
    }
    return out;
}

// Wraps the given members as the data archive of an otherwise ordinary package. Name and version
// are the same for each package built here, and the removal in the second test relies on that
// name.
std::string debOf(const std::vector<Member>& members) {
    const std::string control =
        "Package: com.example.planted\nVersion: 1.0\n"
        "Architecture: iphoneos-arm64\nMaintainer: Example <e@example.com>\n"
        "Description: a package with planted members\n";
    // The control archive holds the one file.
    archive* writer = archive_write_new();
    archive_write_set_format_gnutar(writer);
    std::vector<char> buffer(64 * 1024);
    size_t used = 0;
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, "./control");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, la_int64_t(control.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, control.data(), control.size());
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
    // dpkg expects this order: the format version first, then the control archive, then the data.
    // Both archives are plain tar, so their names carry no compression suffix.
    return arOf({{"debian-binary", "2.0\n"},
                 {"control.tar", std::string(buffer.data(), used)},
                 {"data.tar", tarOf(members)}});
}

using Kind = Member::Kind;

// One refused package. The bytes come from a function because the outside folder is created anew
// for each case, so its path is not known when the table is built.
struct Case {
    const char* name;
    std::function<std::string(const fs::path& outside)> package; // the .deb's bytes
    // What is planted in the device before (given the root and the outside folder).
    std::function<void(const fs::path& root, const fs::path& outside)> plant;
    // Each part is searched for separately, so the order and the words between them are free.
    std::vector<std::string> refusal; // what the one line holds
};

// climbs(2) gives "../../". Going up from / stays at /, so a count larger than the depth of the
// starting folder still ends at the root; the tests use 40 for that reason.
std::string climbs(int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += "../";
    return out;
}

// The tests share one installed device, so a test that changes it must put it back before the next
// one runs.
class PackageRefusalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        device = new TemporaryDirectory("lumsim-refusals");
        SimResult result = SimProcess::install(device->path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    static void TearDownTestSuite() {
        delete device;
        device = nullptr;
    }
    static TemporaryDirectory* device;
};

TemporaryDirectory* PackageRefusalTest::device = nullptr;

// Each case builds its package, plants its links in the device, records both trees, runs the
// install and compares the trees again, then undoes the planting.
TEST_F(PackageRefusalTest, APackageThatWouldWriteOutsideTheRootIsRefusedAndNothingIsWritten) {
    const std::string dylibs = "./var/jb/Library/MobileSubstrate/DynamicLibraries";
    const Case cases[] = {
        {"a member climbing out with ..",
         [](const fs::path&) {
             return debOf({{Kind::File, "./../../x", ""}});
         },
         nullptr,
         {"./../../x", "climbs with \"..\""}},
        {"a member with an absolute name",
         [](const fs::path& outside) {
             // The outside path differs on each run, so the expected text holds only its end,
             // "/abs".
             return debOf({{Kind::File, (outside / "abs").string(), ""}});
         },
         nullptr,
         {"/abs", "an absolute name"}},
        {"a device node",
         [](const fs::path&) {
             return debOf({{Kind::CharacterDevice, "./var/jb/null", ""}});
         },
         nullptr,
         {"./var/jb/null", "is a device node"}},
        {"a file under a link out shipped earlier",
         [](const fs::path& outside) {
             // The order matters: the link comes first, so that by the time the file is reached
             // its folder already leads outside.
             return debOf(
                 {{Kind::Link, "./var/evil", outside.string()}, {Kind::File, "./var/evil/x", ""}});
         },
         nullptr,
         {"./var/evil/x", "under a folder that is a link out of the root"}},
        {"a file under a relative link climbing out, shipped earlier",
         [](const fs::path& outside) {
             // relative_path drops the leading slash, so for /tmp/a the target is 40 times "../"
             // and then "tmp/a". The folder entry with its trailing slash comes before the file,
             // which is why the refusal is expected to name "./var/up/" and not "./var/up/x".
             return debOf({{Kind::Link, "./var/up", climbs(40) + outside.relative_path().string()},
                           {Kind::Folder, "./var/up/", ""},
                           {Kind::File, "./var/up/x", ""}});
         },
         nullptr,
         {"./var/up/", "under a folder that is a link out of the root"}},
        {"a hard link to a file outside",
         [](const fs::path&) {
             return debOf({{Kind::HardLink, "./var/jb/stolen", "../../../../etc/passwd"}});
         },
         nullptr,
         {"./var/jb/stolen", "a hard link to a name that climbs"}},
        {"a file under a device folder that is a link out",
         [dylibs](const fs::path&) {
             return debOf({{Kind::File, dylibs + "/Evil.dylib", ""}});
         },
         [](const fs::path& root, const fs::path& outside) {
             // The real folder is moved aside and not deleted, under the name the restore step at
             // the end of the loop looks for.
             const fs::path folder = root / "var/jb/Library/MobileSubstrate/DynamicLibraries";
             fs::rename(folder, root / "DynamicLibraries.kept");
             fs::create_directory_symlink(outside, folder);
         },
         {dylibs + "/Evil.dylib", "under a folder that is a link out of the root"}},
        {"the package database folder is a link out",
         [](const fs::path&) {
             return debOf({{Kind::File, "./var/jb/fine", ""}});
         },
         [](const fs::path& root, const fs::path& outside) {
             const fs::path folder = root / "var/jb/var/lib/dpkg";
             fs::rename(folder, root / "dpkg.kept");
             fs::create_directory_symlink(outside, folder);
         },
         {"/var/jb/var/lib/dpkg", "is a link out of the device root"}},
        {"a top folder of the root is a link out",
         [](const fs::path&) {
             return debOf({{Kind::File, "./var/jb/fine", ""}});
         },
         [](const fs::path& root, const fs::path& outside) {
             // Nothing is moved aside here: creating the link throws if the root already has an
             // opt, so restoring only means removing the link.
             fs::create_directory_symlink(outside, root / "opt");
         },
         {"top folder /opt", "is a link out of the device root"}},
        {"a truncated package",
         [](const fs::path&) {
             const std::string whole = debOf({{Kind::File, "./var/jb/fine", ""}});
             // The data archive is the last member, so the 700 missing bytes come off its end
             // while its ar header still states the full size.
             return whole.substr(0, whole.size() - 700);
         },
         nullptr,
         {"planted.deb"}},
        {"not a package",
         [](const fs::path&) { return std::string("#!/bin/sh\nrm -rf /\n"); },
         nullptr,
         {"planted.deb", "dpkg-deb cannot read it"}},
    };
    const fs::path root = device->path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory outside("lumsim-outside");
        // Gives the outside tree something to lose, so a removal would show in the listing as well
        // as an addition.
        ASSERT_TRUE(writeHostFile(outside / "kept", "outside the device"));
        TemporaryDirectory scratch("lumsim-planted");
        // The last two cases expect this file name in the message.
        const fs::path deb = scratch / "planted.deb";
        ASSERT_TRUE(writeHostFile(deb, c.package(outside.path())));
        if (c.plant) c.plant(root, outside.path());
        // Listed after planting, so that the planted links count as part of the starting state.
        const std::vector<std::string> outsideBefore = listHostTree(outside.path());
        const std::vector<std::string> rootBefore = listHostTree(root);

        SimResult result = SimProcess::run({"dpkg", "--root", root.string(), "-i", deb.string()},
                                           "", std::chrono::seconds(60));
        EXPECT_EQ(result.exitCode, 2) << result.err;
        // Exactly one newline means one complete line: a second line fails, and so does a line
        // left unended.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(result.err.starts_with("lumiora-sim: refused")) << result.err;
        for (const std::string& part : c.refusal)
            EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
        // These are EXPECTs, so a failing case still reaches the restore steps below and does not
        // spoil the next one.
        EXPECT_EQ(listHostTree(outside.path()), outsideBefore);
        EXPECT_EQ(listHostTree(root), rootBefore);

        // The device as it was, for the next case.
        for (const char* planted :
             {"var/jb/Library/MobileSubstrate/DynamicLibraries", "var/jb/var/lib/dpkg", "opt"})
            if (fs::is_symlink(root / planted)) fs::remove(root / planted);
        // The planted link has to be gone by now, because a folder cannot be renamed onto a
        // symbolic link.
        if (fs::exists(root / "DynamicLibraries.kept"))
            fs::rename(root / "DynamicLibraries.kept",
                       root / "var/jb/Library/MobileSubstrate/DynamicLibraries");
        if (fs::exists(root / "dpkg.kept"))
            fs::rename(root / "dpkg.kept", root / "var/jb/var/lib/dpkg");
    }
}

// The counterpart to the refusals: links leading outside are accepted as long as no later member
// goes through them.
TEST_F(PackageRefusalTest, ALinkMemberMayNameAnyTargetAndInstalls) {
    // Real packages ship links to device paths: the device resolves them inside its root, and
    // nothing is written through them.
    TemporaryDirectory outside("lumsim-outside");
    ASSERT_TRUE(writeHostFile(outside / "kept", "outside the device"));
    TemporaryDirectory scratch("lumsim-links");
    const fs::path deb = scratch / "links.deb";
    ASSERT_TRUE(writeHostFile(
        deb, debOf({{Kind::Folder, "./var/", ""},
                    {Kind::Folder, "./var/jb/", ""},
                    {Kind::Folder, "./var/jb/links/", ""},
                    {Kind::Link, "./var/jb/links/substrate", "/var/jb/usr/lib/libsubstrate.dylib"},
                    {Kind::Link, "./var/jb/links/outside", outside.path().string()},
                    {Kind::Link, "./var/jb/links/up", climbs(40) + "etc"}})));
    const std::vector<std::string> before = listHostTree(outside.path());
    const fs::path root = device->path();
    SimResult result = SimProcess::run({"dpkg", "--root", root.string(), "-i", deb.string()}, "",
                                       std::chrono::seconds(60));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // read_symlink returns the stored text without following it, so this shows the target was
    // installed unchanged.
    EXPECT_EQ(fs::read_symlink(root / "var/jb/links/substrate"),
              "/var/jb/usr/lib/libsubstrate.dylib");
    EXPECT_EQ(fs::read_symlink(root / "var/jb/links/outside"), outside.path());
    EXPECT_EQ(listHostTree(outside.path()), before);
    SimResult removal =
        SimProcess::run({"dpkg", "--root", root.string(), "-r", "com.example.planted"});
    EXPECT_EQ(removal.exitCode, 0) << removal.err;
    // symlink_status looks at the link itself. A plain exists would follow it and report false for
    // a dangling link that is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "var/jb/links/substrate")));
}

} // namespace
