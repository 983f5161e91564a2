// What the tweak and the settings bundle share. They never call each other; everything that
// passes between them is in the settings domain below and in the wallpaper directory.
#pragma once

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

// Page i is named "Wallpaper" followed by i in decimal.
inline constexpr const char* kPageNameFormat = "Wallpaper%d";    // the tweak, 32-bit index
inline constexpr const char* kPreviewKeyFormat = "Wallpaper%li"; // the list's previews
inline constexpr const char* kSavedKeyFormat = "Wallpaper%ld";   // a picked image's key
inline constexpr const char* kPageTitleFormat = "Page %li";      // row i shows i + 1
inline constexpr const char* kFallbackWallpaperName = "defaultWallpaper";

// The wallpaper files: JPEG data under names ending in ".png". No subdirectories.
inline constexpr const char* kWallpaperDirectory = "/var/NUV/Zentrova/Lumiora";
inline constexpr const char* kWallpaperPathFormat = "%@/%@.png"; // directory, name
inline constexpr const char* kPageWallpaperPathFormat = "/var/NUV/Zentrova/Lumiora/%@.png";
inline constexpr const char* kFallbackWallpaperPath =
    "/var/NUV/Zentrova/Lumiora/defaultWallpaper.png";
inline constexpr double kWallpaperJPEGQuality = 0.8;

} // namespace lumiora
