/*
 * Passes on the page count it gets from previousPageCount, after storing it with the matching page
 * names.
 */
#include "Tweak.h"

#include <shared/LumioraContract.h>

#include <Foundation/NSString.h>
#include <Foundation/PropertyList.h>
#include <ZentrovaKit/ZVPrefsManager.h>

#include <algorithm>

namespace lumiora {

int64_t pageCountHook(id self, SEL _cmd) {
    const int64_t count = previousPageCount(self, _cmd);

    ZVPrefsManager::sharedInstance()->setInt_forKey_ID(count, kTotalPagesKey, kPrefsDomain);

    ZVPrefsManager::sharedInstance()->setObject_forKey_ID(
        pageNames(std::min<int64_t>(count, kMaxPages)), kImageArrayKey, kPrefsDomain);

    // Must follow the writes: layWallpapers reads the total back from the preferences, not from
    // count.
    layWallpapersAgainIfStale(self, count);
    return count;
}

} // namespace lumiora
