// SBApplicationCatalog: how the home screen shows an application it knows only by its bundle
// identifier: the name under its icon, the icon's colour and the letter on it.
//
// The system's own applications have their names and colours; any other identifier
// ("com.example.app01") is named after its last component, capitalised ("App01"), and gets a
// colour chosen from its identifier, so the same identifier always looks the same. Pure; any
// thread.
#pragma once

#include <CoreGraphics/CGColor.h>

#include <string>
#include <string_view>
#include <vector>

class SBApplicationCatalog {
public:
    SBApplicationCatalog() = delete;

    struct Entry {
        std::string displayName;
        CGColor color;
        // One letter (UTF-8) shown on the icon.
        std::string glyph;
    };

    static Entry entryFor(std::string_view bundleIdentifier);

    // The layout of a home screen that has never been arranged: 3 pages.
    static std::vector<std::vector<std::string>> defaultIconLists();
    // The system's applications laid out on `pageCount` pages (at least 1), as a phone that was
    // set up that way holds them: the first page full (Settings among them), later pages fewer
    // (at least 4), none twice and none of the dock's. Pages beyond the system's applications
    // are empty.
    static std::vector<std::vector<std::string>> stockIconLists(int pageCount);
    // The 4 applications of the dock.
    static std::vector<std::string> defaultDock();
};
