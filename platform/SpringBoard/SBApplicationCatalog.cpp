#include <SpringBoard/SBApplicationCatalog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace {

struct Known {
    std::string_view bundleIdentifier;
    std::string_view displayName;
    CGColor color;
};

constexpr CGColor rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0, 1};
}

constexpr std::array kKnown{
    Known{"com.apple.mobilephone", "Phone", rgb(52, 199, 89)},
    Known{"com.apple.mobilesafari", "Safari", rgb(0, 122, 255)},
    Known{"com.apple.MobileSMS", "Messages", rgb(48, 209, 88)},
    Known{"com.apple.Music", "Music", rgb(255, 45, 85)},
    Known{"com.apple.facetime", "FaceTime", rgb(40, 205, 65)},
    Known{"com.apple.mobilecal", "Calendar", rgb(255, 59, 48)},
    Known{"com.apple.mobileslideshow", "Photos", rgb(255, 149, 0)},
    Known{"com.apple.camera", "Camera", rgb(142, 142, 147)},
    Known{"com.apple.mobilemail", "Mail", rgb(10, 132, 255)},
    Known{"com.apple.mobiletimer", "Clock", rgb(28, 28, 30)},
    Known{"com.apple.Maps", "Maps", rgb(90, 200, 250)},
    Known{"com.apple.weather", "Weather", rgb(50, 173, 230)},
    Known{"com.apple.reminders", "Reminders", rgb(255, 159, 10)},
    Known{"com.apple.mobilenotes", "Notes", rgb(255, 204, 0)},
    Known{"com.apple.stocks", "Stocks", rgb(44, 44, 46)},
    Known{"com.apple.news", "News", rgb(255, 55, 95)},
    Known{"com.apple.tv", "TV", rgb(58, 58, 60)},
    Known{"com.apple.podcasts", "Podcasts", rgb(175, 82, 222)},
    Known{"com.apple.AppStore", "App Store", rgb(0, 132, 255)},
    Known{"com.apple.Health", "Health", rgb(255, 45, 85)},
    Known{"com.apple.Home", "Home", rgb(255, 159, 10)},
    Known{"com.apple.Passbook", "Wallet", rgb(28, 28, 30)},
    Known{"com.apple.Preferences", "Settings", rgb(142, 142, 147)},
    Known{"com.apple.calculator", "Calculator", rgb(255, 149, 0)},
    Known{"com.apple.VoiceMemos", "Voice Memos", rgb(44, 44, 46)},
    Known{"com.apple.compass", "Compass", rgb(58, 58, 60)},
    Known{"com.apple.MobileAddressBook", "Contacts", rgb(174, 174, 178)},
    Known{"com.apple.findmy", "Find My", rgb(52, 199, 89)},
    Known{"com.apple.tips", "Tips", rgb(255, 204, 0)},
    Known{"com.apple.iBooks", "Books", rgb(255, 149, 0)},
    Known{"com.apple.shortcuts", "Shortcuts", rgb(94, 92, 230)},
    Known{"com.apple.measure", "Measure", rgb(44, 44, 46)},
    Known{"com.apple.Translate", "Translate", rgb(0, 122, 255)},
    Known{"com.apple.DocumentsApp", "Files", rgb(10, 132, 255)},
    Known{"com.apple.Bridge", "Watch", rgb(28, 28, 30)},
    Known{"com.apple.MobileStore", "iTunes Store", rgb(252, 60, 140)},
    Known{"com.apple.Magnifier", "Magnifier", rgb(44, 44, 46)},
    Known{"com.apple.Fitness", "Fitness", rgb(28, 28, 30)},
    Known{"com.apple.freeform", "Freeform", rgb(255, 255, 255)},
    Known{"com.apple.journal", "Journal", rgb(175, 82, 222)},
    Known{"com.apple.clips", "Clips", rgb(0, 122, 255)},
    Known{"com.apple.iMovie", "iMovie", rgb(88, 86, 214)},
    Known{"com.apple.mobilegarageband", "GarageBand", rgb(255, 149, 0)},
    Known{"com.apple.Keynote", "Keynote", rgb(0, 122, 255)},
    Known{"com.apple.Numbers", "Numbers", rgb(52, 199, 89)},
    Known{"com.apple.Pages", "Pages", rgb(255, 149, 0)},
};

constexpr std::array kPalette{
    rgb(255, 59, 48),  rgb(255, 149, 0),  rgb(255, 204, 0),  rgb(52, 199, 89),
    rgb(0, 199, 190),  rgb(48, 176, 199), rgb(0, 122, 255),  rgb(88, 86, 214),
    rgb(175, 82, 222), rgb(255, 45, 85),  rgb(162, 132, 94), rgb(142, 142, 147),
};

// FNV-1a: stable across runs and builds, unlike std::hash.
uint64_t fnv1a(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string nameFromIdentifier(std::string_view bundleIdentifier) {
    const size_t dot = bundleIdentifier.rfind('.');
    std::string name(dot == std::string_view::npos ? bundleIdentifier
                                                   : bundleIdentifier.substr(dot + 1));
    if (name.empty()) name = "App";
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// The first character of `name`, whole even when it takes several bytes of UTF-8.
std::string firstCharacter(const std::string& name) {
    if (name.empty()) return "?";
    size_t length = 1;
    while (length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        ++length;
    return name.substr(0, length);
}

} // namespace

SBApplicationCatalog::Entry SBApplicationCatalog::entryFor(std::string_view bundleIdentifier) {
    for (const Known& known : kKnown) {
        if (known.bundleIdentifier == bundleIdentifier) {
            std::string name(known.displayName);
            return {name, known.color, firstCharacter(name)};
        }
    }
    std::string name = nameFromIdentifier(bundleIdentifier);
    const CGColor color = kPalette[fnv1a(bundleIdentifier) % kPalette.size()];
    std::string glyph = firstCharacter(name);
    return {std::move(name), color, std::move(glyph)};
}

std::vector<std::vector<std::string>> SBApplicationCatalog::defaultIconLists() {
    return {
        {"com.apple.facetime",    "com.apple.mobilecal",  "com.apple.mobileslideshow",
         "com.apple.camera",      "com.apple.mobilemail", "com.apple.mobiletimer",
         "com.apple.Maps",        "com.apple.weather",    "com.apple.reminders",
         "com.apple.mobilenotes", "com.apple.stocks",     "com.apple.news",
         "com.apple.tv",          "com.apple.podcasts",   "com.apple.AppStore",
         "com.apple.Health",      "com.apple.Home",       "com.apple.Passbook",
         "com.apple.Preferences", "com.apple.calculator"},
        {"com.apple.VoiceMemos", "com.apple.compass", "com.apple.MobileAddressBook",
         "com.apple.findmy", "com.apple.tips", "com.apple.iBooks", "com.apple.shortcuts",
         "com.apple.measure",
         "com.apple.Translate", "com.apple.DocumentsApp", "com.apple.Bridge",
         "com.apple.MobileStore", "com.apple.Magnifier", "com.apple.Fitness",
         "com.apple.freeform", "com.apple.journal"},
        {"com.apple.clips", "com.apple.iMovie", "com.apple.mobilegarageband", "com.apple.Keynote",
         "com.apple.Numbers", "com.apple.Pages"},
    };
}

std::vector<std::vector<std::string>> SBApplicationCatalog::stockIconLists(int pageCount) {
    std::vector<std::string> stock;
    for (const std::vector<std::string>& page : defaultIconLists())
        stock.insert(stock.end(), page.begin(), page.end());
    std::vector<std::vector<std::string>> pages;
    size_t next = 0;
    for (int page = 0; page < std::max(1, pageCount); ++page) {
        const size_t count = page == 0 ? 20 : size_t(std::max(4, 16 - 4 * page));
        std::vector<std::string> icons;
        for (size_t i = 0; i < count && next < stock.size(); ++i)
            icons.push_back(stock[next++]);
        pages.push_back(std::move(icons));
    }
    return pages;
}

std::vector<std::string> SBApplicationCatalog::defaultDock() {
    return {"com.apple.mobilephone", "com.apple.mobilesafari", "com.apple.MobileSMS",
            "com.apple.Music"};
}
