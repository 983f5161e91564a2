/*
 * Checks the stock home screen layout twice over: first in memory for several page counts, then
 * after a trip through a file. The second test encodes the state, stores the bytes through
 * DeviceFiles in a temporary directory and parses them again with libplist, so an error in the
 * encoder cannot cancel itself out in a matching reader.
 */
#include "DeviceFiles.h"

#include <SpringBoard/SBIconState.h>

#include <testing/HostFiles.h>
#include <testing/TemporaryDirectory.h>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <set>

namespace lumsim {
namespace {

using Pages = std::vector<std::vector<std::string>>;

// Reads "iconLists" back with libplist, independently of the writer.
std::optional<Pages> readIconLists(const std::filesystem::path& file) {
    // A missing file becomes an empty string, which libplist cannot parse, so it ends as nullopt
    // just like a damaged file.
    const std::string bytes = testsupport::readHostFile(file).value_or("");
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    if (!root) return std::nullopt;
    std::optional<Pages> pages;
    plist_t lists =
        plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "iconLists") : nullptr;
    if (lists && plist_get_node_type(lists) == PLIST_ARRAY) {
        // Set once the array is found: an empty "iconLists" gives an empty list of pages, an
        // absent one nullopt.
        pages.emplace();
        for (uint32_t i = 0; i < plist_array_get_size(lists); ++i) {
            plist_t page = plist_array_get_item(lists, i);
            std::vector<std::string> icons;
            for (uint32_t j = 0; page && j < plist_array_get_size(page); ++j) {
                char* text = nullptr;
                plist_get_string_val(plist_array_get_item(page, j), &text);
                // The placeholder keeps the position of an entry that is no string, so the
                // comparison fails and shows where.
                icons.push_back(text ? text : "<not a string>");
                std::free(text);
            }
            pages->push_back(icons);
        }
    }
    // Frees the whole tree. The nodes fetched above are borrowed from it and must not be freed one
    // by one.
    plist_free(root);
    return pages;
}

TEST(IconStateTest, StockApplicationsFirstPageFullSettingsOnItNoneTwice) {
    for (int count : {1, 2, 3, 7, 20}) {
        SCOPED_TRACE(count);
        const SBIconState state = SBIconState::stock(count);
        const Pages& pages = state.iconLists();
        ASSERT_EQ(pages.size(), size_t(count));
        EXPECT_EQ(pages[0].size(), 20u);
        EXPECT_NE(std::find(pages[0].begin(), pages[0].end(), "com.apple.Preferences"),
                  pages[0].end());
        const std::vector<std::string>& dock = state.dock();
        // Starting from the dock makes an icon that is both in the dock and on a page count as a
        // duplicate.
        std::set<std::string> seen(dock.begin(), dock.end());
        EXPECT_EQ(seen.size(), 4u);
        for (size_t i = 0; i < pages.size(); ++i) {
            // Pages may shrink but not grow again: sizes 20, 20, 5 pass, 20, 4, 6 do not.
            if (i > 0) {
                EXPECT_LE(pages[i].size(), pages[i - 1].size());
            }
            for (const auto& icon : pages[i]) {
                EXPECT_TRUE(icon.starts_with("com.apple.")) << icon;
                EXPECT_TRUE(seen.insert(icon).second) << "twice: " << icon;
            }
        }
    }
}

TEST(IconStateTest, WrittenFileReadsBackAsTheSamePages) {
    testsupport::TemporaryDirectory directory;
    for (int count : {1, 3, 20}) {
        SCOPED_TRACE(count);
        auto file = directory / ("IconState" + std::to_string(count) + ".plist");
        const SBIconState state = SBIconState::stock(count);
        const std::optional<PropertyList::Bytes> bytes = state.encoded();
        ASSERT_TRUE(bytes);
        // The leading slash makes this a device path under the directory, which is the same host
        // file that is read back below.
        DeviceFiles(directory.path()).write("/" + file.filename().string(), *bytes);
        EXPECT_EQ(testsupport::readHostFile(file).value_or("").substr(0, 8), "bplist00");
        EXPECT_EQ(readIconLists(file), state.iconLists());
    }
}

} // namespace
} // namespace lumsim
