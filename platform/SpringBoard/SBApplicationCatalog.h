// SBApplicationCatalog: how the home screen shows an application it knows only by its bundle
// identifier: the name under its icon and what the icon shows.
//
// The system's own applications have their names, colours and glyphs (system symbols,
// UIImage::systemImageNamed, one or a few laid over each other), and Calendar shows the date
// instead; any other identifier ("com.example.app01") is named after its last component,
// capitalised ("App01"), and gets its first letter on a colour chosen from its identifier, so the
// same identifier always looks the same. Pure; any thread.
#pragma once

#include <CoreGraphics/CGColor.h>

#include <string>
#include <string_view>
#include <vector>

class SBApplicationCatalog {
public:
    SBApplicationCatalog() = delete;

    // The side of a glyph's canvas, in points of the icon, unless a glyph says otherwise.
    static constexpr double kGlyphSize = 36;

    // A system symbol drawn on the icon in `color`: its canvas's longer side `size` points,
    // centred on the icon and then moved by (dx, dy) points.
    struct Glyph {
        std::string_view symbol;
        CGColor color;
        double size = kGlyphSize;
        double dx = 0, dy = 0;
    };

    enum class Face {
        Letter, // the first letter of the name, in white
        Glyphs, // the glyphs, in order, the first undermost
        Date,   // the weekday and the day of the month of the device's clock
    };

    struct Entry {
        std::string displayName;
        // The icon's background.
        CGColor color;
        Face face = Face::Letter;
        // Face::Letter: one letter (UTF-8).
        std::string letter;
        std::vector<Glyph> glyphs;
    };

    static Entry entryFor(std::string_view bundleIdentifier);
    // The identifiers of the system's applications, each once.
    static std::vector<std::string> systemApplications();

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
