/*
 * Checks what a process reports about itself, seen from outside and from inside. One test starts a
 * helper program with chosen arguments, captures its output through a pipe and splits it at NUL
 * bytes, so that empty strings and spaces survive the trip. The other compares the current
 * process's name, pid and environment with what the C library reports.
 */
#include <Foundation/NSProcessInfo.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs `program` with `argv` and returns its standard output.
std::string runCapturing(const std::string& program, const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the spawn, and the list must end in a null
    // pointer.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    // The parent has closed its write end by now; otherwise read would never return 0 after the
    // child exits.
    while (rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
    // exit.
    int status = 0;
    if (rc == 0) ::waitpid(pid, &status, 0);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return text;
}

// Ends a piece at each NUL and keeps empty pieces: a NUL NUL b NUL gives three, the middle one
// empty. Text after the last NUL is dropped.
std::vector<std::string> splitNul(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

TEST(NSProcessInfo, ArgumentsAreTheOnesTheProcessWasStartedWith) {
    // A host is started with its device path as argv[0]; arguments may be empty or hold spaces
    // and UTF-8.
    const std::vector<std::string> argv = {
        "/System/Library/CoreServices/SpringBoard.app/SpringBoard", "--control", "", "two words",
        "Zoë"};
    std::vector<std::string> printed = splitNul(runCapturing(PROCESS_INFO_HELPER, argv));
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0], "SpringBoard");
    // The helper prints the process name first and then its arguments, with argv[0] still the full
    // path.
    EXPECT_EQ(std::vector<std::string>(printed.begin() + 1, printed.end()), argv);

    printed = splitNul(runCapturing(PROCESS_INFO_HELPER, {"plain-name"}));
    EXPECT_EQ(printed, (std::vector<std::string>{"plain-name", "plain-name"}));
}

TEST(NSProcessInfo, DescribesThisProcess) {
    NSProcessInfo* info = NSProcessInfo::processInfo();
    EXPECT_EQ(info, NSProcessInfo::processInfo());
    const std::vector<std::string> args = info->arguments();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(info->processName(), program_invocation_short_name);
    EXPECT_EQ(info->processIdentifier(), ::getpid());

    ::setenv("LUM_PROCESS_INFO_TEST", "a=b", 1);
    const std::map<std::string, std::string> env = info->environment();
    ASSERT_TRUE(env.count("LUM_PROCESS_INFO_TEST"));
    EXPECT_EQ(env.at("LUM_PROCESS_INFO_TEST"), "a=b");
    ::unsetenv("LUM_PROCESS_INFO_TEST");
    // This second call must see the removal, so a snapshot kept from the first call would fail
    // here.
    EXPECT_FALSE(info->environment().count("LUM_PROCESS_INFO_TEST"));
}

} // namespace
