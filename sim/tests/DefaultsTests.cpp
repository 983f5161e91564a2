/*
 * Installs a device root, then writes and reads one preference through the simulator's defaults
 * command, each step in a new process. The value can therefore pass from step to step only through
 * files under the root. The steps depend on their order: the later reads, including the one after
 * the second install, need the first write.
 */
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

TEST(DefaultsTest, WritesAndReadsThroughTheDevicesCommand) {
    TemporaryDirectory root{"lumsim-defaults"};
    SimResult installed = SimProcess::install(root.path());
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    const std::string rootArg = root.path().string();

    SimResult write = SimProcess::run({"defaults", "--root", rootArg, "write", "com.example.sim",
                                       "toggleLumiora", "-bool", "YES"});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(
        root / "var/mobile/Library/Preferences/com.example.sim.plist"));

    SimResult read = SimProcess::run(
        {"defaults", "--root", rootArg, "read", "com.example.sim", "toggleLumiora"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    // The boolean was written as YES but is read back as 1, so the comparison uses the printed
    // form.
    EXPECT_EQ(read.out, "1\n");

    // The command's own failures come through unchanged: its status and its message.
    SimResult missing =
        SimProcess::run({"defaults", "--root", rootArg, "read", "com.example.sim", "nothing"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err, "");
    // The simulator's own errors start with this prefix; its absence shows that the message came
    // from the command.
    EXPECT_EQ(missing.err.find("lumiora-sim:"), std::string::npos) << missing.err;

    // Settings written this way survive a reinstall.
    ASSERT_EQ(SimProcess::install(root.path()).exitCode, 0);
    SimResult again = SimProcess::run(
        {"defaults", "--root", rootArg, "read", "com.example.sim", "toggleLumiora"});
    EXPECT_EQ(again.out, "1\n");
}

} // namespace
