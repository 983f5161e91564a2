#include "TestMain.h"

#include "Tweak.h"

#include <shared/LumioraContract.h>
#include <testing/TemporaryDeviceRoot.h>

#include <ZentrovaKit/ZVPrefsManager.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

int runTweakTestsAsSpringBoard(int argc, char** argv, const char* screenProfile) {
    static const char* kSpringBoard = "/System/Library/CoreServices/SpringBoard.app/SpringBoard";
    if (std::string(argv[0]) != kSpringBoard) {
        if (screenProfile) setenv("LUM_SCREEN", screenProfile, 1);
        std::vector<char*> args(argv, argv + argc + 1);
        args[0] = const_cast<char*>(kSpringBoard);
        execv("/proc/self/exe", args.data());
        std::perror("execv");
        return 1;
    }

    // The switch is read once, at install time, from a root of its own.
    {
        const testsupport::TemporaryDeviceRoot root("lumiora-load");
        ZVPrefsManager::sharedInstance()->setBool_forKey_ID(true, lumiora::kToggleKey,
                                                            lumiora::kPrefsDomain);
        lumiora::InitPageCountHook();
        lumiora::InitTweak();
    }
    if (!lumiora::tweakEnabled) {
        std::fprintf(stderr, "the switch did not read as on\n");
        return 1;
    }

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
