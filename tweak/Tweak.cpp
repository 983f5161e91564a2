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
int64_t (*previousPageCount)(id, SEL) = nullptr;
void (*previousViewWillAppear)(id, SEL, bool) = nullptr;

void InitPageCountHook() {
    Class rootFolderView = objc_getClass(SpringBoard::SBRootFolderView::className);
    if (!rootFolderView) return;
    MSHookMessageEx(
        rootFolderView, sel_registerName(SpringBoard::SBRootFolderView::pageCountForPageControl),
        reinterpret_cast<IMP>(&pageCountHook), reinterpret_cast<IMP*>(&previousPageCount));
}

void InitTweak() {
    const std::vector<std::string> arguments = NSProcessInfo::processInfo()->arguments();
    if (arguments.empty()) return;
    const std::string& executablePath = arguments.front();
    if (executablePath.find("/Application") == std::string::npos &&
        executablePath.find("SpringBoard.app") == std::string::npos)
        return;

    SettingsChanged();
    if (!tweakEnabled) return;

    Class controller = objc_getClass(SpringBoard::SBRootFolderController::className);
    if (!controller) return;
    MSHookMessageEx(controller,
                    sel_registerName(SpringBoard::SBRootFolderController::viewWillAppear),
                    reinterpret_cast<IMP>(&viewWillAppearHook),
                    reinterpret_cast<IMP*>(&previousViewWillAppear));

    const char* boolType = objc::encode<bool>::value;
    class_addMethod(controller, sel_registerName("containsImage:"),
                    reinterpret_cast<IMP>(&containsImage), "B@:@");
    class_addMethod(controller, sel_registerName("customPageAdded"),
                    reinterpret_cast<IMP>(&customPageAdded),
                    NSString::stringWithFormat("%s@:", boolType).c_str());
    class_addMethod(controller, sel_registerName("setCustomPageAdded:"),
                    reinterpret_cast<IMP>(&setCustomPageAdded),
                    NSString::stringWithFormat("v@:%s", boolType).c_str());
}

} // namespace lumiora

extern "C" void SettingsChanged() {
    lumiora::tweakEnabled = ZVPrefsManager::sharedInstance()->boolForKey_defaultValue_ID(
        lumiora::kToggleKey, false, lumiora::kPrefsDomain);
}
