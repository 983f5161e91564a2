#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumsim {

// The home screen's icon layout that install writes to
// /var/mobile/Library/SpringBoard/IconState.plist: a dictionary whose key "iconLists" holds
// one array per page, each an array of bundle-identifier strings ("com.example.app01", ...).
// The first page is full (kFirstPageIcons); later pages hold fewer, as a real home screen
// does. Identifiers are unique across pages and numbered in page order.
class IconState {
public:
    static constexpr int kFirstPageIcons = 20;
    static constexpr int kFewestIcons = 4;

    // The icon identifiers of `pageCount` pages (pageCount >= 1).
    static std::vector<std::vector<std::string>> pages(int pageCount);

    // How many icons page `index` (0-based) holds.
    static int iconCount(int index);

    // Writes the icon state of `pageCount` pages to `file` as a binary property list,
    // atomically. Throws SimError (kFailure) when it cannot be written.
    static void write(const std::filesystem::path& file, int pageCount);
};

} // namespace lumsim
