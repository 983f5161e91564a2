#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumsim {

// The home screen's icon layout that install writes to
// /var/mobile/Library/SpringBoard/IconState.plist: a dictionary whose key "iconLists" holds one
// array per page, each an array of bundle-identifier strings, and whose "buttonBar" holds the
// dock's. The applications are the system's own, as SpringBoard's catalog lays them out
// (SBApplicationCatalog::stockIconLists): Settings (com.apple.Preferences) on the first page.
class IconState {
public:
    // The icon identifiers of `pageCount` pages (pageCount >= 1).
    static std::vector<std::vector<std::string>> pages(int pageCount);
    static std::vector<std::string> dock();

    // The icon state of `pageCount` pages as a binary property list. Throws SimError
    // (kFailure) when it cannot be encoded.
    static std::vector<uint8_t> encode(int pageCount);
};

} // namespace lumsim
