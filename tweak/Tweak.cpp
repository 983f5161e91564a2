/*
 * Installs the method replacements at load time and holds the state they share. MSHookMessageEx
 * stores each replaced implementation in a previous... pointer, through which the hook calls the
 * original.
 */
#include "Tweak.h"

#include <SpringBoard/SpringBoard.h>
#include <shared/LumioraContract.h>

#include <Foundation/NSProcessInfo.h>
#include <Foundation/NSString.h>
#include <ZentrovaKit/ZVPrefsManager.h>
#include <objc/encoding.h>
#include <substrate/substrate.h>

#include <string>
#include <vector>

namespace lumiora {

bool tweakEnabled = false;
SpringBoard::SBRootFolderView::PageCountForPageControlIMP previousPageCount = nullptr;
SpringBoard::SBRootFolderController::ViewWillAppearIMP previousViewWillAppear = nullptr;

void InitPageCountHook() {
    Class rootFolderView = objc_getClass(SpringBoard::SBRootFolderView::className);
    // Processes without this class are left alone.
    if (!rootFolderView) return;
    MSHookMessageEx(
        rootFolderView, sel_registerName(SpringBoard::SBRootFolderView::pageCountForPageControl),
        reinterpret_cast<IMP>(&pageCountHook), reinterpret_cast<IMP*>(&previousPageCount));
}

void InitTweak() {
    const std::vector<std::string> arguments = NSProcessInfo::processInfo()->arguments();
    if (arguments.empty()) return;
    const std::string& executablePath = arguments.front();
    // Either substring admits the process, wherever it occurs: "/Applications/X.app/X" passes
    // through the first, SpringBoard's own path through the second.
    if (executablePath.find("/Application") == std::string::npos &&
        executablePath.find("SpringBoard.app") == std::string::npos)
        return;

    SettingsChanged();
    // The switch must be read before this test. When off, the controller keeps its own
    // viewWillAppear: for the life of the process.
    if (!tweakEnabled) return;

    Class controller = objc_getClass(SpringBoard::SBRootFolderController::className);
    if (!controller) return;
    MSHookMessageEx(controller,
                    sel_registerName(SpringBoard::SBRootFolderController::viewWillAppear),
                    reinterpret_cast<IMP>(&viewWillAppearHook),
                    reinterpret_cast<IMP*>(&previousViewWillAppear));

    // viewWillAppearHook sends containsImage: to the controller, so hook and method belong
    // together. class_addMethod leaves a method the class itself already defines unchanged.
    class_addMethod(controller, sel_registerName("containsImage:"), objc::imp(&containsImage),
                    objc::typesOf(&containsImage));
    class_addMethod(controller, sel_registerName("customPageAdded"), objc::imp(&customPageAdded),
                    objc::typesOf(&customPageAdded));
    class_addMethod(controller, sel_registerName("setCustomPageAdded:"),
                    objc::imp(&setCustomPageAdded), objc::typesOf(&setCustomPageAdded));
}

} // namespace lumiora

// With false as the default, an unset switch counts as off.
extern "C" void SettingsChanged() {
    lumiora::tweakEnabled = ZVPrefsManager::sharedInstance()->boolForKey_defaultValue_ID(
        lumiora::kToggleKey, false, lumiora::kPrefsDomain);
}
