#include "IconState.h"

#include "AtomicFile.h"
#include "SimError.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <plist/plist.h>

namespace lumsim {

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct PlistBinaryDeleter {
    void operator()(char* bytes) const { plist_to_bin_free(bytes); }
};

std::string identifier(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "com.example.app%02d", number);
    return text;
}

} // namespace

int IconState::iconCount(int index) {
    if (index == 0) return kFirstPageIcons;
    return std::max(kFewestIcons, 16 - 4 * index);
}

std::vector<std::vector<std::string>> IconState::pages(int pageCount) {
    std::vector<std::vector<std::string>> result;
    int number = 1;
    for (int page = 0; page < pageCount; ++page) {
        std::vector<std::string> icons;
        for (int i = 0; i < iconCount(page); ++i)
            icons.push_back(identifier(number++));
        result.push_back(std::move(icons));
    }
    return result;
}

void IconState::write(const std::filesystem::path& file, int pageCount) {
    PlistPtr root(plist_new_dict());
    plist_t lists = plist_new_array();
    for (const auto& page : pages(pageCount)) {
        plist_t icons = plist_new_array();
        for (const auto& icon : page)
            plist_array_append_item(icons, plist_new_string(icon.c_str()));
        plist_array_append_item(lists, icons);
    }
    // The dictionary takes ownership of `lists`.
    plist_dict_set_item(root.get(), "iconLists", lists);

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    std::unique_ptr<char, PlistBinaryDeleter> owned(bytes);
    if (!bytes || length == 0) throw SimError("cannot encode the icon state for " + file.string());
    AtomicFile::write(file, std::as_bytes(std::span(bytes, length)));
}

} // namespace lumsim
