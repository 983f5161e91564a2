// What a host inherits from the process that starts it.
#include "HostProcess.h"

#include <UIKit/UIScreenProfile.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace {

// The hexadecimal SigBlk of /proc/PID/status, "" when it cannot be read.
std::string blockedSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 7));
    return "";
}

// The server blocks SIGINT and SIGTERM in its threads and takes them in one; the hosts it starts
// must still end on SIGTERM.
TEST(HostProcessTest, AHostStartsWithNoSignalBlocked) {
    testsupport::TemporaryDirectory root{"lumiora-hostprocess"};
    const std::string devicePath = "/Applications/Sleeper.app/Sleeper";
    const auto file = root.path() / devicePath.substr(1);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\nexec sleep 30\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);

    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    auto screen = UIScreenProfile::parse("390x844@3");
    ASSERT_TRUE(screen);
    lumsim::HostProcess host = lumsim::HostProcess::start(root.path(), devicePath, *screen);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    // The shell has exec'd sleep once its own status shows the sleep's name; either way the mask
    // is the one the child was given.
    for (int i = 0; i < 100 && blockedSignals(host.pid()).empty(); ++i)
        usleep(10'000);
    EXPECT_EQ(blockedSignals(host.pid()), "0000000000000000");
    host.kill(SIGTERM);
    const lumsim::HostExit exit = host.wait();
    EXPECT_TRUE(exit.signaled);
    EXPECT_EQ(exit.code, SIGTERM) << "SIGTERM ends the host";
}

// A host that dies while a child it forked holds its output open: its end is seen by its pid at
// once, by pidfd and by the SIGCHLD fallback alike, though its output has not ended.
class DeathByPidTest : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { lumsim::HostProcess::watchByPidDescriptor(true); }
};

TEST_P(DeathByPidTest, TheEndOfAHostIsSeenWhileAChildHoldsItsOutput) {
    lumsim::HostProcess::watchByPidDescriptor(GetParam());
    testsupport::TemporaryDirectory root{"lumiora-hostprocess"};
    const std::string devicePath = "/Applications/Forker.app/Forker";
    const auto file = root.path() / devicePath.substr(1);
    const auto helper = root.path() / "helper.pid";
    std::filesystem::create_directories(file.parent_path());
    // The helper keeps the host's stdout; the host then crashes.
    std::ofstream(file) << "#!/bin/sh\nsleep 30 &\necho $! > " << helper.string()
                        << "\nkill -ABRT $$\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    auto screen = UIScreenProfile::parse("390x844@3");
    ASSERT_TRUE(screen);
    lumsim::HostProcess host = lumsim::HostProcess::start(root.path(), devicePath, *screen);

    pollfd death{host.deathDescriptor(), POLLIN, 0};
    std::optional<lumsim::HostExit> exit;
    while (!exit) {
        const int ready = ::poll(&death, 1, 10'000);
        // The SIGCHLD handler interrupts the wait it ends; its byte is there the next time.
        if (ready < 0) {
            ASSERT_EQ(errno, EINTR);
            continue;
        }
        ASSERT_EQ(ready, 1) << "the end was not seen within 10 s";
        lumsim::HostProcess::takeDeathNotices();
        exit = host.poll();
    }
    ASSERT_TRUE(exit) << "the end was not seen";
    EXPECT_TRUE(exit->signaled);
    EXPECT_EQ(exit->code, SIGABRT);
    // The helper still holds the output: its end says nothing yet.
    pollfd output{host.output(), POLLIN, 0};
    EXPECT_EQ(::poll(&output, 1, 0), 0);
    std::ifstream pid(helper);
    int child = 0;
    ASSERT_TRUE(pid >> child);
    ::kill(child, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Watches, DeathByPidTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "pidfd" : "SIGCHLD");
                         });

} // namespace
