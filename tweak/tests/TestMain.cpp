/*
 * Prepares the process to pass as SpringBoard, installs the tweak with its switch on, then hands
 * over to GoogleTest. The switch has to be stored before InitTweak runs; if it did not read as on,
 * the run ends with status 1 before any test.
 */
#include "TestMain.h"

#include "Tweak.h"

#include <shared/LumioraContract.h>
#include <testing/RunAsSpringBoard.h>
#include <testing/TemporaryDeviceRoot.h>

#include <ZentrovaKit/ZVPrefsManager.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int runTweakTestsAsSpringBoard(int argc, char** argv, const char* screenProfile) {
    if (screenProfile) setenv("LUM_SCREEN", screenProfile, 1);
    if (!testsupport::runAsSpringBoard(argc, argv)) return 1;

    // The switch is read once, at install time, from a root of its own.
    {
        // The enclosing block destroys this root before the tests create theirs.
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
