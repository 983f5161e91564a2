/*
 * Checks three Debian packages, first as archives and then as installed on a simulated device. The
 * archive test reads dpkg-deb listings and fields through a shell and compares them with the stage
 * folder and a table of expected values. The device tests start from a temporary root that
 * SimProcess::install has filled, change it with dpkg, and read the outcome back from dpkg -l,
 * from files on disk and from a booted session. The stage, the package folder and the version are
 * compile-time macros, so the packages must exist before the tests run, and dpkg-deb must be on
 * the host's path.
 */
#include <testing/HostFiles.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace testsupport;

namespace fs = std::filesystem;

const fs::path kStage = LUM_DEVICE_STAGE;
const fs::path kPackages = LUM_PACKAGE_DIRECTORY;
const std::string kVersion = LUM_PACKAGE_VERSION;

const char* const kLumiora = "com.zentrova.lumiora";
const char* const kZentrovaKit = "com.zentrova.zentrovakit";
const char* const kBase = "lumiora-sim-base";

// The name has to match the file on disk exactly: package com.zentrova.lumiora at version V gives
// com.zentrova.lumiora_V_iphoneos-arm64.deb in kPackages.
fs::path debOf(const std::string& package, const std::string& version = kVersion) {
    return kPackages / (package + "_" + version + "_iphoneos-arm64.deb");
}

// Runs a program of this machine and gives its output; the test fails when it does.
std::string runTool(const std::string& command) {
    std::string output;
    // Only standard output comes through the pipe; error text goes wherever the test's own goes.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char chunk[4096];
    // fread gives 0 at the end of the output, which ends the loop. The last chunk is usually
    // short, so the append takes the count and not the whole buffer.
    while (size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, got);
    // pclose waits for the program and gives its wait status, which is non-zero for a failing exit
    // code and for a death by signal. The failure is not fatal: the caller still gets whatever was
    // printed.
    int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return output;
}

// Makes a path one word for the shell that popen starts, even with spaces or dollar signs in it.
// The path itself must not contain a single quote.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The file paths a package holds (dpkg-deb -c), as device paths, folders left out.
std::set<std::string> filesOf(const fs::path& deb) {
    std::set<std::string> files;
    std::istringstream lines(runTool("dpkg-deb -c " + quoted(deb)));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == 'd') continue;
        // A listing line ends in the path, as in " ./var/jb/x". find gives the index of the space,
        // and adding 2 skips the space and the dot, leaving "/var/jb/x".
        files.insert(line.substr(line.find(" ./") + 2));
    }
    return files;
}

// The counterpart of filesOf. The archive listing ends a folder's path in a slash and the slash is
// kept, so callers must look for "/a/b/" and not "/a/b".
std::set<std::string> foldersOf(const fs::path& deb) {
    std::set<std::string> folders;
    std::istringstream lines(runTool("dpkg-deb -c " + quoted(deb)));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == 'd') folders.insert(line.substr(line.find(" ./") + 2));
    return folders;
}

// Asked for one field, dpkg-deb prints the bare value and a newline, which is cut off here. A
// field the package lacks gives an empty string, so a missing field and an empty one look alike to
// the caller.
std::string field(const fs::path& deb, const std::string& name) {
    std::string value = runTool("dpkg-deb -f " + quoted(deb) + " " + name);
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

// Every file the stage holds under `folder`, as device paths.
std::set<std::string> stagedFilesUnder(const std::string& folder) {
    std::set<std::string> files;
    // relative_path() drops the leading slash. Joining an absolute path would replace kStage
    // altogether, and the walk would read the host's own /var. A folder missing from the stage
    // throws and so fails the test.
    for (const auto& entry :
         fs::recursive_directory_iterator(kStage / fs::path(folder).relative_path()))
        if (!entry.is_directory())
            files.insert("/" + entry.path().lexically_relative(kStage).generic_string());
    return files;
}

TEST(PackageFiles, HoldWhatTheirDevicePathsNeedWithTheFieldsOfTheField) {
    const std::string dylibs = "/var/jb/Library/MobileSubstrate/DynamicLibraries";
    const std::string bundle = "/var/NUV/Zentrova/Preferences/LumioraPrefs.bundle";
    // The bundle's contents come from the stage, so a file added there needs no change here. The
    // three files outside the bundle are spelled out, which pins their device paths.
    std::set<std::string> lumioraFiles = stagedFilesUnder(bundle);
    lumioraFiles.insert({dylibs + "/Lumiora.dylib", dylibs + "/Lumiora.plist",
                         "/var/jb/Library/PreferenceLoader/Preferences/Lumiora.plist"});
    struct Row {
        const char* package;
        const char* name;
        const char* section;
        const char* depends;
        std::set<std::string> files;
    };
    const Row rows[] = {
        {kZentrovaKit, "ZentrovaKit", "Tweaks", "mobilesubstrate, preferenceloader",
         stagedFilesUnder("/var/NUV/Frameworks/ZentrovaKit.framework")},
        {kLumiora, "Lumiora", "Tweaks",
         "mobilesubstrate, preferenceloader, com.zentrova.zentrovakit", lumioraFiles},
        {kBase, "Device base", "System", "", {"/var/jb/usr/lib/libsubstrate.dylib"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.package);
        const fs::path deb = debOf(row.package);
        // This ends the whole test and not just this row, as nothing below can be read without the
        // archive.
        ASSERT_TRUE(fs::is_regular_file(deb)) << deb;
        // The sets must be equal, so a stray extra file fails just as a missing one does.
        EXPECT_EQ(filesOf(deb), row.files);
        EXPECT_EQ(field(deb, "Package"), row.package);
        EXPECT_EQ(field(deb, "Name"), row.name);
        EXPECT_EQ(field(deb, "Version"), kVersion);
        EXPECT_EQ(field(deb, "Architecture"), "iphoneos-arm64");
        EXPECT_EQ(field(deb, "Section"), row.section);
        EXPECT_EQ(field(deb, "Depends"), row.depends);
        EXPECT_EQ(field(deb, "Author"), "Zentrova");
        EXPECT_TRUE(std::regex_match(field(deb, "Maintainer"), std::regex(".+ <[^ @]+@[^ @]+>")));
        EXPECT_NE(field(deb, "Description"), "");
        // stoi throws on an empty value, so a package without this field fails here too.
        EXPECT_GT(std::stoi(field(deb, "Installed-Size")), 0);
        // Owned by root, whoever built it.
        std::istringstream lines(runTool("dpkg-deb -c " + quoted(deb)));
        for (std::string line; std::getline(lines, line);) {
            // The first two columns of a listing line are the mode and then owner/group.
            std::istringstream fields(line);
            std::string mode, owner;
            fields >> mode >> owner;
            EXPECT_EQ(owner, "root/root") << line;
        }
    }
    // No file in the expected set lies in this folder, so the package has to ship it empty. It is
    // where the user's wallpapers go.
    EXPECT_TRUE(foldersOf(debOf(kLumiora)).contains("/var/NUV/Zentrova/Lumiora/"));
    // These two names are what the other packages depend on; no package of that name is installed,
    // so the base has to stand in for both.
    EXPECT_EQ(field(debOf(kBase), "Provides"), "mobilesubstrate, preferenceloader");
    // The pane shows "v1.2": the packages are of that release.
    EXPECT_TRUE(kVersion.starts_with("1.2.")) << kVersion;
}

// googletest builds a new fixture for each test, so the tests share no root and may run in any
// order. A fatal failure in SetUp skips the test's body.
class DevicePackagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimResult result = SimProcess::install(root.path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    SimResult dpkg(const std::vector<std::string>& arguments) {
        // The "--" keeps the caller's arguments, which start with dashes themselves, apart from
        // the --root option before them.
        std::vector<std::string> line = {"dpkg", "--root", root.path().string(), "--"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return SimProcess::run(line);
    }

    // Package name to version of the packages dpkg -l shows installed ("ii").
    std::map<std::string, std::string> installed() {
        SimResult result = dpkg({"-l"});
        // The fatal ASSERT macros need a function returning void, so this one can only note the
        // failure and go on.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::map<std::string, std::string> packages;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string state, name, version;
            fields >> state >> name >> version;
            // The heading lines of dpkg -l do not start with "ii", and neither do packages that
            // are removed or only unpacked. A name may carry an architecture, as in "x:arm64",
            // which is cut to "x"; without a colon find gives npos and the whole name stays.
            if (state == "ii") packages[name.substr(0, name.find(':'))] = version;
        }
        return packages;
    }

    // A newer build of `package`: its contents with the version bumped, rebuilt by dpkg-deb.
    fs::path newerBuild(const std::string& package, const std::string& version) {
        const fs::path tree = scratch / (package + "-" + version);
        // -R unpacks the control files into DEBIAN beside the contents, which is the layout that
        // -b needs to build the package again.
        runTool("dpkg-deb -R " + quoted(debOf(package)) + " " + quoted(tree));
        std::string control = readHostFile(tree / "DEBIAN/control").value_or("");
        control = std::regex_replace(control, std::regex("Version: [^\n]*"), "Version: " + version);
        EXPECT_TRUE(writeHostFile(tree / "DEBIAN/control", control));
        // This file exists in the rebuilt package alone, so finding it on the device shows that
        // new contents arrived and not just a new version number.
        EXPECT_TRUE(writeHostFile(tree / "var/NUV/Zentrova/Preferences/LumioraPrefs.bundle/NEWER",
                                  version));
        const fs::path deb = scratch / (package + "_" + version + "_iphoneos-arm64.deb");
        // The tree was unpacked by whoever runs the test; --root-owner-group still records root as
        // the owner in the archive.
        runTool("dpkg-deb --root-owner-group -b " + quoted(tree) + " " + quoted(deb) +
                " >/dev/null");
        return deb;
    }

    TemporaryDirectory root{"lumsim-packages"};
    // Unpacked trees and rebuilt packages stay out of the device root, where they would mix with
    // the files under test.
    TemporaryDirectory scratch{"lumsim-debs"};
};

TEST_F(DevicePackagesTest, InstallPutsThePackagesInTheDevicesOwnDatabase) {
    EXPECT_EQ(installed(), (std::map<std::string, std::string>{
                               {kBase, kVersion}, {kZentrovaKit, kVersion}, {kLumiora, kVersion}}));
    EXPECT_TRUE(fs::is_regular_file(root / "var/jb/var/lib/dpkg/status"));
    // A missing log becomes an empty string, in which find gives npos, so it fails the check
    // instead of throwing.
    EXPECT_NE(readHostFile(root / "var/jb/var/log/dpkg.log")
                  .value_or("")
                  .find("status installed com.zentrova.lumiora"),
              std::string::npos);

    SimResult listed = dpkg({"-L", kLumiora});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    for (const char* path : {"/var/jb/Library/MobileSubstrate/DynamicLibraries/Lumiora.dylib",
                             "/var/NUV/Zentrova/Preferences/LumioraPrefs.bundle/LumioraPrefs",
                             "/var/NUV/Zentrova/Lumiora"}) {
        // dpkg -L prints one path per line, folders without a closing slash. The added newline
        // makes the match end with the line, so a longer path that merely starts the same does not
        // count.
        EXPECT_NE(listed.out.find(std::string(path) + "\n"), std::string::npos) << path;
        EXPECT_TRUE(fs::exists(root / fs::path(path).relative_path())) << path;
    }

    // Installing again over the root keeps one copy of each, still installed.
    ASSERT_EQ(SimProcess::install(root.path()).exitCode, 0);
    EXPECT_EQ(installed().size(), 3u);
}

TEST_F(DevicePackagesTest, UpgradeRemoveAndReinstallKeepTheUsersWallpapersAndSettings) {
    const fs::path wallpaper = root / "var/NUV/Zentrova/Lumiora/Wallpaper0.png";
    const fs::path settings =
        root / "var/mobile/Library/Preferences/com.zentrova.LumioraPrefs.plist";
    // The picture and the settings are written after installation and are not in the package's
    // file list, which is what dpkg goes by when it removes files.
    ASSERT_TRUE(writeHostFile(wallpaper, "the user's picture"));
    ASSERT_EQ(SimProcess::run({"defaults", "--root", root.path().string(), "write",
                               "com.zentrova.LumioraPrefs", "toggleLumiora", "-bool", "YES"})
                  .exitCode,
              0);
    ASSERT_TRUE(fs::is_regular_file(settings));

    // dpkg sorts a version with "+1" added after the plain one, so this counts as an upgrade.
    const std::string newer = kVersion + "+1";
    SimResult upgrade = dpkg({"-i", newerBuild(kLumiora, newer).string()});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err;
    // operator[] gives an empty string for a package that is not installed, which differs from the
    // version and fails the check.
    EXPECT_EQ(installed()[kLumiora], newer);
    EXPECT_EQ(readHostFile(root / "var/NUV/Zentrova/Preferences/LumioraPrefs.bundle/NEWER"), newer);

    SimResult removal = dpkg({"-r", kLumiora});
    ASSERT_EQ(removal.exitCode, 0) << removal.err;
    EXPECT_FALSE(installed().contains(kLumiora));
    // The bundle is checked as a folder, so NEWER must be gone as well: it belongs to the upgraded
    // package's file list.
    for (const char* gone : {"var/jb/Library/MobileSubstrate/DynamicLibraries/Lumiora.dylib",
                             "var/jb/Library/MobileSubstrate/DynamicLibraries/Lumiora.plist",
                             "var/NUV/Zentrova/Preferences/LumioraPrefs.bundle",
                             "var/jb/Library/PreferenceLoader/Preferences/Lumiora.plist"})
        EXPECT_FALSE(fs::exists(root / gone)) << gone;
    EXPECT_EQ(readHostFile(wallpaper), "the user's picture");
    EXPECT_TRUE(fs::is_regular_file(settings));
    // What the base provides stays for other tweaks.
    EXPECT_TRUE(fs::is_regular_file(root / "var/jb/usr/lib/libsubstrate.dylib"));

    SimResult reinstall = dpkg({"-i", debOf(kLumiora).string()});
    ASSERT_EQ(reinstall.exitCode, 0) << reinstall.err;
    EXPECT_EQ(installed()[kLumiora], kVersion);
    EXPECT_TRUE(fs::is_regular_file(
        root / "var/jb/Library/MobileSubstrate/DynamicLibraries/Lumiora.dylib"));
    EXPECT_EQ(readHostFile(wallpaper), "the user's picture");
    SimResult read = SimProcess::run({"defaults", "--root", root.path().string(), "read",
                                      "com.zentrova.LumioraPrefs", "toggleLumiora"});
    // defaults prints a true boolean as 1, though it was written as YES.
    EXPECT_EQ(read.out, "1\n");
}

// The process id of SpringBoard is the evidence: a changed id means a new process. Each reply is
// compared with the one just before it, so the upgrade and the removal must each cause a restart
// of their own.
TEST_F(DevicePackagesTest, InstallingTheTweakOnARunningDeviceResprings) {
    std::unique_ptr<SimProcess> device = SimProcess::boot(root.path());
    ASSERT_TRUE(device);
    auto before = device->request({{"cmd", "frontmost"}});
    // The replies are dereferenced further down, so a request without an answer has to end the
    // test here.
    ASSERT_TRUE(before) << device->log();

    SimResult upgrade = dpkg({"-i", newerBuild(kLumiora, kVersion + "+1").string()});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err;
    auto after = device->request({{"cmd", "frontmost"}});
    ASSERT_TRUE(after) << device->log();
    EXPECT_EQ((*after)["bundle"], "com.apple.springboard");
    EXPECT_NE((*after)["pid"], (*before)["pid"]) << "SpringBoard was not started again";

    SimResult removal = dpkg({"-r", kLumiora});
    ASSERT_EQ(removal.exitCode, 0) << removal.err;
    auto removed = device->request({{"cmd", "frontmost"}});
    ASSERT_TRUE(removed) << device->log();
    EXPECT_NE((*removed)["pid"], (*after)["pid"]) << "no respring after the removal";
    EXPECT_EQ(device->quit(), 0);
    // The session's socket goes with it; then the scripts have nobody to ask.
    EXPECT_FALSE(fs::exists(root / "var/run/lumiora-session.sock"));
    SimResult reinstall = dpkg({"-i", debOf(kLumiora).string()});
    EXPECT_EQ(reinstall.exitCode, 0) << reinstall.err;
    // An exit code of 0 is not enough: a script that complained about the absent session would
    // leave text here.
    EXPECT_EQ(reinstall.err, "");
}

TEST_F(DevicePackagesTest, WithoutTheBasePackageDpkgRefusesWithItsOwnDependencyError) {
    // All three go in one call because dpkg refuses to remove a package that others still
    // installed depend on.
    SimResult removal = dpkg({"-r", kLumiora, kZentrovaKit, kBase});
    ASSERT_EQ(removal.exitCode, 0) << removal.err;
    EXPECT_TRUE(installed().empty());

    SimResult refused = dpkg({"-i", debOf(kZentrovaKit).string(), debOf(kLumiora).string()});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("dpkg: dependency problems prevent configuration of"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("depends on mobilesubstrate"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("lumiora-sim:"), std::string::npos) << refused.err;
    // dpkg unpacks before it configures, so the files may be on disk after the refusal. The
    // package is then listed in a state other than "ii", and installed() leaves it out.
    EXPECT_FALSE(installed().contains(kLumiora));
}

} // namespace
