// PreferenceLoaderEntry: one pane that the Settings app lists, as PreferenceLoader describes it in
// /var/jb/Library/PreferenceLoader/Preferences/<name>.plist:
//     { entry = { cell = PSLinkCell; bundle = LumioraPrefs; label = Lumiora; icon = icon.png;
//                 isController = YES; bundlePath =
//                 /var/NUV/Zentrova/Preferences/LumioraPrefs.bundle; }; }
// `bundle` and `label` are required, non-empty strings. `cell` defaults to PSLinkCell and must be
// it; `isController` defaults to YES and must be it (this Settings app hosts controller bundles
// only); `bundlePath` defaults to /var/jb/Library/PreferenceBundles/<bundle>.bundle; `icon` is
// optional, a path inside the bundle ("icon.png", "Assets/Images/icon.png": relative, without
// "." or ".." parts or empty ones). Value type; any thread.
#pragma once

#include <Foundation/PropertyList.h>

#include <optional>
#include <string>
#include <vector>

struct PreferenceLoaderEntry {
    static constexpr const char* kDirectory = "/var/jb/Library/PreferenceLoader/Preferences";
    static constexpr const char* kDefaultBundleDirectory = "/var/jb/Library/PreferenceBundles";

    std::string label;
    std::string bundleName;
    // Device paths.
    std::string bundlePath;
    std::optional<std::string> iconPath;
    // The entry file it came from.
    std::string sourcePath;

    // The entry of one file's property list, or nullopt with `reason` (when given) saying what is
    // missing or wrong.
    static std::optional<PreferenceLoaderEntry> fromPropertyList(const PropertyList& plist,
                                                                 std::string* reason = nullptr);

    // Every "*.plist" entry in the device directory `directory`, sorted by label (ignoring case,
    // then byte order). A file that is no property list or no valid entry is left out with one
    // NSLog line naming it and why; the others still come. A missing directory gives none.
    static std::vector<PreferenceLoaderEntry> loadAll(const std::string& directory = kDirectory);
};
