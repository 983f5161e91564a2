// What the tweak and the settings bundle share. They never call each other; everything that
// passes between them is in the settings domain below and in the wallpaper directory.
#pragma once

#include <Foundation/NSString.h>

#include <cstdint>
#include <string>

namespace lumiora {

// Every settings-store call of both sides passes this domain.
inline constexpr const char* kPrefsDomain = "com.zentrova.LumioraPrefs";

// BOOL, YES when the tweak is switched on; absent reads as NO. Written by the power toggle,
// read by the toggle and by the tweak once per SpringBoard start.
inline constexpr const char* kToggleKey = "toggleLumiora";
// Integer: the page count SpringBoard last reported, unchanged (0 and negative included).
inline constexpr const char* kTotalPagesKey = "totalPages";
// Array of strings, one page name per page; empty for a count below 1, never removed.
inline constexpr const char* kImageArrayKey = "imageArray";

// Page i is named "Wallpaper" followed by i in decimal: Wallpaper0, Wallpaper1, ...
inline constexpr const char* kPageNameFormat = "Wallpaper%d";
inline constexpr const char* kFallbackWallpaperName = "defaultWallpaper";
// The pane formats its own strings from its 64-bit row index, with these spellings.
inline constexpr const char* kPreviewKeyFormat = "Wallpaper%li"; // the list's previews
inline constexpr const char* kSavedKeyFormat = "Wallpaper%ld";   // a picked image's key
inline constexpr const char* kPageTitleFormat = "Page %li";      // row i shows i + 1

// The wallpaper files: JPEG data under names ending in ".png". No subdirectories.
inline constexpr const char* kWallpaperDirectory = "/var/NUV/Zentrova/Lumiora";
inline constexpr const char* kWallpaperPathFormat = "%@/%@.png"; // directory, name

// The page name of page `index` (the tweak's 32-bit index).
inline std::string pageName(int32_t index) {
    return NSString::stringWithFormat(kPageNameFormat, index);
}
// The file of a wallpaper name (a page name or kFallbackWallpaperName).
inline std::string wallpaperPath(const std::string& name) {
    return NSString::stringWithFormat(kWallpaperPathFormat, std::string(kWallpaperDirectory), name);
}
inline std::string fallbackWallpaperPath() {
    return wallpaperPath(kFallbackWallpaperName);
}
inline constexpr double kWallpaperJPEGQuality = 0.8;

} // namespace lumiora
