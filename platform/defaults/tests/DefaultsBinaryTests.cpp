// The real `defaults` binary, as a person or a script runs it.
#include <Foundation/Preferences.h>

#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TemporaryDeviceRoot;

// Handed to the child at spawn time, so the child sees DEVICE_ROOT as the test has set or unset it
// at that moment.
extern char** environ;

namespace {

constexpr const char* kDomain = "com.zentrova.LumioraPrefs";

struct Invocation {
    // Stays -1 when the pipe or the spawn fails, and is also used when the child is ended by a
    // signal, so it cannot be mistaken for an exit status.
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until end of file or an error. On a pipe the end comes only when every copy of the write
// end is closed.
std::string drain(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return text;
}

// Runs the staged binary with `args`; stderr goes to a file so neither pipe can fill up.
Invocation runDefaults(const std::vector<std::string>& args) {
    Invocation result;
    int out[2];
    if (::pipe(out) != 0) return result;
    char errName[] = "/tmp/lum-defaults-err-XXXXXX";
    // The name is removed right after opening; the file itself lives on until the last descriptor
    // to it is closed.
    int errFd = ::mkstemp(errName);
    ::unlink(errName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // This is only the name the program sees as its own; the file that runs is DEFAULTS_BINARY.
    std::vector<std::string> argv = {"/usr/bin/defaults"};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers lead into the strings of `argv`, which must not change until the spawn is
    // done. posix_spawn needs the null at the end.
    std::vector<char*> raw;
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, DEFAULTS_BINARY, &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc == 0) {
        // Our write end is closed by now, or this would wait forever. Reading comes before waitpid
        // because a child blocked on a full pipe would never exit.
        result.out = drain(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ::lseek(errFd, 0, SEEK_SET);
        // The child wrote through the same open file and moved its shared offset to the end, hence
        // the rewind before reading.
        result.err = drain(errFd);
    }
    ::close(out[0]);
    ::close(errFd);
    return result;
}

TEST(DefaultsBinary, WritesAndReadsAcrossInvocations) {
    TemporaryDeviceRoot root;
    Invocation w = runDefaults({"write", kDomain, "toggleLumiora", "-bool", "YES"});
    EXPECT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(runDefaults({"write", kDomain, "totalPages", "-int", "3"}).status, 0);
    Invocation r = runDefaults({"read", kDomain, "toggleLumiora"});
    EXPECT_EQ(r.status, 0);
    // A boolean prints as 1 or 0, whatever word it was written with.
    EXPECT_EQ(r.out, "1\n");
    // The file is the one every process reads.
    EXPECT_EQ(Preferences().copyValue("totalPages", kDomain), PropertyList(3));
    Invocation all = runDefaults({"read", kDomain});
    EXPECT_EQ(all.out, "{\n    toggleLumiora = 1;\n    totalPages = 3;\n}\n");

    Invocation missing = runDefaults({"read", kDomain, "imageArray"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(
        missing.err,
        "The domain/default pair of (com.zentrova.LumioraPrefs, imageArray) does not exist\n");

    Invocation bad = runDefaults({"write", kDomain, "totalPages", "-int", "lots"});
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.err, "defaults: -int needs a 64-bit integer, not \"lots\"\n");
    // The refused write left the earlier 3 in place.
    EXPECT_EQ(Preferences().copyValue("totalPages", kDomain), PropertyList(3));
}

TEST(DefaultsBinary, SaysSoWithoutADeviceRoot) {
    TemporaryDeviceRoot root;
    ::unsetenv("DEVICE_ROOT");
    // The variable is unset after TemporaryDeviceRoot is set up, so the child starts without it.
    Invocation r = runDefaults({"read", kDomain});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "defaults: DEVICE_ROOT is not set; it names the directory that holds the "
                     "device's files\n");
    Invocation help = runDefaults({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: defaults read DOMAIN [KEY]"), std::string::npos);
}

} // namespace
