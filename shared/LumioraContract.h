// What the tweak and the settings bundle share. They never call each other; everything that
// passes between them is in the settings domain below and in the wallpaper directory.
#pragma once

#include <Foundation/NSString.h>
#include <Foundation/PropertyList.h>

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

// Page i is named "Wallpaper" followed by i in decimal: Wallpaper0, Wallpaper1, ... Both sides
// spell every page name, preview key and saved key through pageName().
inline constexpr const char* kPageNameFormat = "Wallpaper%ld";
inline constexpr const char* kFallbackWallpaperName = "defaultWallpaper";
// The list's row i (counting from 0) is titled "Page " and i + 1.
inline constexpr const char* kPageTitleFormat = "Page %ld";
// A wallpaper's photo for the dark appearance is the file of its name followed by this suffix:
// Wallpaper0Dark.png, defaultWallpaperDark.png. Optional: without one, the light photo shows.
inline constexpr const char* kDarkWallpaperSuffix = "Dark";

// The wallpaper files: JPEG data under names ending in ".png". No subdirectories.
inline constexpr const char* kWallpaperDirectory = "/var/NUV/Zentrova/Lumiora";
inline constexpr const char* kWallpaperPathFormat = "%@/%@.png"; // directory, name

// The page name of page `index`.
inline std::string pageName(int64_t index) {
    return NSString::stringWithFormat(kPageNameFormat, long(index));
}
// The wallpaper name under which the list previews and stores row `row` of its page section.
inline std::string previewKey(int64_t row) {
    return pageName(row);
}
// The title the list shows for row `row` of its page section.
inline std::string pageTitle(int64_t row) {
    return NSString::stringWithFormat(kPageTitleFormat, long(row + 1));
}
// "imageArray" for `count` pages: their names in order; empty for a count below 1.
inline PropertyList pageNames(int64_t count) {
    PropertyList names = PropertyList::array();
    for (int64_t i = 0; i < count; ++i)
        names.append(pageName(i));
    return names;
}
// The name of the dark-appearance photo of a wallpaper name.
inline std::string darkWallpaperName(const std::string& name) {
    return name + kDarkWallpaperSuffix;
}
// The file of a wallpaper name (a page name or kFallbackWallpaperName, or either's dark name).
inline std::string wallpaperPath(const std::string& name) {
    return NSString::stringWithFormat(kWallpaperPathFormat, std::string(kWallpaperDirectory), name);
}
inline std::string fallbackWallpaperPath() {
    return wallpaperPath(kFallbackWallpaperName);
}
inline constexpr double kWallpaperJPEGQuality = 0.8;

} // namespace lumiora
