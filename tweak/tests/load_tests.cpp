// The tweak loaded for real (dlopen) into processes launched with the path under test as their
// first argument, with the switch on or off.
#include <shared/LumioraContract.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

const char* kSpringBoard = "/System/Library/CoreServices/SpringBoard.app/SpringBoard";
// These strings have to match the probe's printed lines to the character, newline included,
// because the whole output is compared.
const std::string kPageCountHook = "hook SBRootFolderView _pageCountForPageControl\n";
const std::string kAppearanceHook = "hook SBRootFolderController viewWillAppear:\n";
// In the type encodings, B is a bool, v is void, @ an object and : a selector; the @: after the
// return type stands for the receiver and the selector.
const std::string kAdded = "added containsImage: B@:@\n"
                           "added customPageAdded B@:\n"
                           "added setCustomPageAdded: v@:B\n";

// Runs a probe with `argv0` (none at all when nullopt) and returns what it printed.
std::string runProbe(const char* probe, std::optional<std::string> argv0, bool switchOn) {
    const testsupport::TemporaryDirectory root("lumiora-probe");
    std::filesystem::create_directories(root / "var/mobile/Library/Preferences");
    // The switch as the settings pane's defaults command would leave it.
    if (switchOn) {
        // With the switch off no file is written, so that case tests an absent setting rather than
        // a stored false. The temporary stream closes here, before the fork, so the child reads a
        // finished file.
        std::ofstream(root / "var/mobile/Library/Preferences" /
                      (std::string(lumiora::kPrefsDomain) + ".plist"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>toggleLumiora</key><true/></dict></plist>\n";
    }

    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        setenv("DEVICE_ROOT", root.path().c_str(), 1);
        setenv("LUMIORA_DYLIB",
               LUM_DEVICE_STAGE "/var/jb/Library/MobileSubstrate/DynamicLibraries/Lumiora.dylib",
               1);
        // `argv0` is taken by value so that data() gives the mutable buffer execv's signature asks
        // for. With nullopt the first entry is the terminator, which makes the argument list
        // empty.
        char* args[] = {argv0 ? argv0->data() : nullptr, nullptr};
        execv(probe, args);
        // Reached when execv fails. _exit skips the exit handlers and the stdio buffers copied
        // from the test process, and status 127 fails the check in the parent.
        _exit(127);
    }
    // The parent has to close its write end, or the read loop would not see end of file after the
    // child exits.
    close(out[1]);
    std::string printed;
    char buf[512];
    // The pipe is drained before waitpid: a child blocked on a full pipe would not exit while the
    // parent waited for it.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        printed.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    return printed;
}

// Each case gets a fresh process, because the tweak installs once per process and its result
// depends on the launch path.
TEST(TweakLoad, ProcessFilterSwitchAndInitialiserOrder) {
    struct Case {
        const char* name;
        const char* probe; // with or without SpringBoard's classes
        std::optional<std::string> argv0;
        bool switchOn;
        std::string expected;
    };
    // PROBE_APP has no SpringBoard classes, so no hook line is expected from it. With the classes
    // present the page-count line appears for any path, while the appearance hook and the added
    // methods need both the SpringBoard path and the switch on.
    const Case cases[] = {
        {"SpringBoard, switch on: both installations in order, then the additions",
         PROBE_SPRINGBOARD, kSpringBoard, true,
         kPageCountHook + kAppearanceHook + "enabled 1\n" + kAdded},
        {"SpringBoard, switch off: page count only", PROBE_SPRINGBOARD, kSpringBoard, false,
         kPageCountHook + "enabled 0\n"},
        {"application, switch on: read, nothing to install", PROBE_APP,
         "/var/containers/Bundle/Application/0A1B/Notes.app/Notes", true, "enabled 1\n"},
        {"springboard.app in another case is not admitted", PROBE_SPRINGBOARD,
         "/System/Library/CoreServices/springboard.app/SpringBoard", true,
         kPageCountHook + "enabled 0\n"},
        {"neither path: nothing found, switch not read", PROBE_APP, "/usr/libexec/backboardd", true,
         "enabled 0\n"},
        {"neither path, classes present: page count has no filter", PROBE_SPRINGBOARD,
         "/usr/libexec/backboardd", true, kPageCountHook + "enabled 0\n"},
        {"no arguments at all", PROBE_SPRINGBOARD, std::nullopt, true,
         kPageCountHook + "enabled 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runProbe(c.probe, c.argv0, c.switchOn), c.expected);
    }
}

} // namespace
