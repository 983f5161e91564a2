// What a host inherits from the process that starts it.
#include "HostProcess.h"

#include <UIKit/UIScreenProfile.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace
