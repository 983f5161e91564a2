#include "TestMain.h"
#include "TweakFixture.h"
#include <testing/FakeSpringBoard.h>

#include <shared/LumioraContract.h>

#include <UIKit/UIImageView.h>
#include <UIKit/UIScreen.h>
#include <ZentrovaKit/ZVPrefsManager.h>

namespace {

using FractionalWidth = TweakFixture;

// With a width that is not whole, views start at multiples of its integral part and are each
// the full width wide.
TEST_F(FractionalWidth, ViewsStartAtMultiplesOfTheIntegralWidth) {
    ASSERT_EQ(CGRectGetWidth(UIScreen::mainScreen()->bounds()), 375.5);
    ZVPrefsManager::sharedInstance()->setInt_forKey_ID(3, lumiora::kTotalPagesKey,
                                                       lumiora::kPrefsDomain);
    Ref<SBRootFolderController> controller = SBRootFolderController::make();
    objc_msgSend<void>(controller, SELECTOR("viewWillAppear:"), false);
    const auto& subviews = controller->_contentView->_scrollView->subviews();
    ASSERT_EQ(subviews.size(), 3u);
    const double starts[] = {750, 375, 0}; // bottom first
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(CGRectEqualToRect(subviews[i]->frame(), CGRectMake(starts[i], 0, 375.5, 812)));
    }
}

} // namespace

int main(int argc, char** argv) {
    return runTweakTestsAsSpringBoard(argc, argv, "375.5x812@2");
}
