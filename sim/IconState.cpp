/*
 * Builds the icon layout as a libplist tree and serialises it to a binary property list. The pages
 * and the dock come from SBApplicationCatalog; encode nests them as arrays of strings under one
 * dictionary and returns a copy of the bytes.
 */
#include "IconState.h"

#include "SimError.h"

#include <SpringBoard/SBApplicationCatalog.h>

#include <memory>
#include <plist/plist.h>

namespace lumsim {

namespace {

struct PlistDeleter {
    // Frees the node with all its children, so releasing the root releases the whole tree.
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct PlistBinaryDeleter {
    void operator()(char* bytes) const { plist_to_bin_free(bytes); }
};

} // namespace

std::vector<std::vector<std::string>> IconState::pages(int pageCount) {
    return SBApplicationCatalog::stockIconLists(pageCount);
}

std::vector<std::string> IconState::dock() {
    return SBApplicationCatalog::defaultDock();
}

std::vector<uint8_t> IconState::encode(int pageCount) {
    PlistPtr root(plist_new_dict());
    plist_t lists = plist_new_array();
    for (const auto& page : pages(pageCount)) {
        plist_t icons = plist_new_array();
        for (const auto& icon : page)
            plist_array_append_item(icons, plist_new_string(icon.c_str()));
        // `lists` owns `icons` from here on, so it is not freed separately.
        plist_array_append_item(lists, icons);
    }
    // The dictionary takes ownership of `lists` and `dock`.
    plist_dict_set_item(root.get(), "iconLists", lists);
    plist_t buttonBar = plist_new_array();
    for (const auto& icon : dock())
        plist_array_append_item(buttonBar, plist_new_string(icon.c_str()));
    plist_dict_set_item(root.get(), "buttonBar", buttonBar);

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    // Takes the buffer before the check, so that it is released on the throw as well as after the
    // copy.
    std::unique_ptr<char, PlistBinaryDeleter> owned(bytes);
    if (!bytes || length == 0) throw SimError("cannot encode the icon state");
    return std::vector<uint8_t>(bytes, bytes + length);
}

} // namespace lumsim
