// The tweak's load-time work and method replacements. The library has no entry point anyone
// calls: the dynamic loader runs InitPageCountHook and then InitTweak (Entry.cpp), and from then
// on the tweak only reacts to SpringBoard's own calls of the two replaced methods.
#pragma once

#include <SpringBoard/SpringBoard.h>
#include <objc/runtime.h>

#include <cstdint>

extern "C" {
// Reads the switch "toggleLumiora" into tweakEnabled. Nothing else: no installation is made or
// undone, so a later call changes nothing in a running process.
void SettingsChanged();
}

namespace lumiora {

// Process-wide state, empty when the library is loaded.
extern bool tweakEnabled;
extern SpringBoard::SBRootFolderView::PageCountForPageControlIMP previousPageCount;
extern SpringBoard::SBRootFolderController::ViewWillAppearIMP previousViewWillAppear;

// Installs the page count recording wherever SBRootFolderView exists, without conditions.
void InitPageCountHook();
// Admits SpringBoard and application processes, reads the switch once and, when it is on,
// installs the page wallpaper layering and adds three methods to SBRootFolderController.
void InitTweak();

// -[SBRootFolderView _pageCountForPageControl]: records the count, returns it unchanged.
int64_t pageCountHook(id self, SEL _cmd);
// -[SBRootFolderController viewWillAppear:]: lays one wallpaper view behind each page.
void viewWillAppearHook(id self, SEL _cmd, bool animated);
// Lays the wallpapers of the "totalPages" recorded, replacing the set laid before.
void layWallpapers(id controller);
// From the page-count hook: where the wallpapers were laid (the home screen has appeared) for
// another page count or another screen size than `rootFolderView` has now (a page was made or
// removed while the home screen is shown, the screen turned), lays them again at once, so that no
// page shows the system wallpaper until the next appearance. Nothing with the layering off, or
// before the first appearance.
void layWallpapersAgainIfStale(id rootFolderView, int64_t pageCount);

// Methods added to SBRootFolderController.
bool containsImage(id self, SEL _cmd, id image);        // "B@:@"
bool customPageAdded(id self, SEL _cmd);                // "B@:"
void setCustomPageAdded(id self, SEL _cmd, bool value); // "v@:B"

// The most pages the layering lays and the recording names. No home screen comes near it (they
// hold about 15 pages at most); it only bounds the work a damaged or edited "totalPages", or a
// runaway count, can cause inside SpringBoard's appearance call.
inline constexpr int32_t kMaxPages = 256;

// The running position's step: W plus the position, truncated toward zero to 32 bits, saturated
// at the 32-bit limits (and 0 for NaN) so that no width or count reaches undefined behaviour.
int32_t advancePosition(int32_t position, double width);

} // namespace lumiora
