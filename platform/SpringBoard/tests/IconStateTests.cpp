// IconState.plist: read back as written, a damaged file falls back to the default layout, and
// adding or removing a page rewrites it.
#include <testing/HostFiles.h>
#include <testing/TemporaryDeviceRoot.h>

#include <Foundation/PropertyList.h>
#include <SpringBoard/SBApplicationCatalog.h>
#include <SpringBoard/SBIconState.h>
#include <SpringBoard/SBRootFolderController.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::TemporaryDeviceRoot;

namespace {

// Checks the home screen's layout file from its loading to its rewriting, inside a temporary
// device root. The fixture puts a property list or raw bytes at kPath, a test loads it through
// SBIconState or a controller and changes it, and storedPages parses the file again, so what is on
// disk is compared apart from what is in memory. Loading a missing or damaged file gives the
// default layout and leaves the disk alone; only a change that is saved replaces it. kPath is a
// path on the device, while hostPath gives its place on the machine running the tests.
const std::string kPath = SBIconState::kDefaultPath;

class IconStateTest : public ::testing::Test {
protected:
    // Built anew for each test, so no layout file carries over from one test to the next.
    TemporaryDeviceRoot root;

    std::string hostPath() const { return root.host(kPath); }

    void writeBytes(const std::string& bytes) const {
        root.writeFile(kPath, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // A failed ASSERT returns from this helper only, not from the test that called it.
    void writePlist(const PropertyList& value) const {
        const std::optional<PropertyList::Bytes> bytes = value.toBinary();
        ASSERT_TRUE(bytes);
        writeBytes(std::string(bytes->begin(), bytes->end()));
    }
    // A missing file reads as empty, so this alone cannot tell the two apart.
    std::string readBytes() const { return testsupport::readHostFile(hostPath()).value_or(""); }
    // The pages stored in the file now, as bundle identifiers.
    SBIconState::IconLists storedPages() const {
        std::optional<PropertyList> file = PropertyList::readFromFile(kPath);
        EXPECT_TRUE(file);
        SBIconState::IconLists pages;
        // The checks here are EXPECTs followed by an early return, because ASSERT cannot be used
        // in a function that returns a value.
        if (!file) return pages;
        const PropertyList* lists = file->valueForKey("iconLists");
        EXPECT_TRUE(lists && lists->arrayValue());
        if (!lists || !lists->arrayValue()) return pages;
        // From here the file is taken to be well formed: a page that is not an array, or an
        // identifier that is not a string, would be dereferenced as null.
        for (const PropertyList& page : *lists->arrayValue()) {
            pages.emplace_back();
            for (const PropertyList& id : *page.arrayValue())
                pages.back().push_back(*id.stringValue());
        }
        return pages;
    }
};

// Writes the iconLists key alone: the pages {{"a"}, {}} become {"iconLists": [["a"], []]}. Tests
// that need other keys add them to the result.
PropertyList pagesPlist(const SBIconState::IconLists& pages) {
    PropertyList lists = PropertyList::array();
    for (const auto& page : pages) {
        PropertyList ids = PropertyList::array();
        for (const auto& id : page)
            ids.append(id);
        lists.append(ids);
    }
    return PropertyList::dictionary().set("iconLists", lists);
}

TEST_F(IconStateTest, AMissingFileGivesThreeDefaultPagesAndIsNotWritten) {
    const SBIconState state = SBIconState::load();
    EXPECT_FALSE(state.wasReadFromFile());
    EXPECT_EQ(state.pageCount(), 3u);
    EXPECT_EQ(state.iconLists(), SBApplicationCatalog::defaultIconLists());
    EXPECT_EQ(state.dock(), SBApplicationCatalog::defaultDock());
    // Loading must not create the file, even though it has just supplied a complete layout.
    EXPECT_FALSE(std::filesystem::exists(hostPath()));
}

TEST_F(IconStateTest, ADamagedFileFallsBackToTheDefaultAndIsLeftAsItWas) {
    PropertyList tooMany = PropertyList::array();
    // The loop includes kMaxPages itself and so builds one page more than the limit.
    for (size_t i = 0; i <= SBIconState::kMaxPages; ++i)
        tooMany.append(PropertyList::array());
    // A row with a plist is written as a binary property list; raw is used only when there is
    // none.
    struct Case {
        const char* name;
        std::optional<PropertyList> plist;
        std::string raw;
    };
    // After the unreadable bytes, the rows go one level deeper at a time: the top value, the
    // iconLists key, its type and length, a page, an identifier. The last is well formed
    // throughout and fails only by its number of pages.
    const std::vector<Case> cases = {
        {"not a property list", std::nullopt, "this is not a plist"},
        {"truncated binary", std::nullopt, "bplist00\xd1\x01\x02"},
        {"an array at the top", PropertyList::array().append("com.apple.Maps"), ""},
        {"no iconLists", PropertyList::dictionary().set("buttonBar", PropertyList::array()), ""},
        {"iconLists not an array", PropertyList::dictionary().set("iconLists", "page"), ""},
        {"no page at all", PropertyList::dictionary().set("iconLists", PropertyList::array()), ""},
        {"a page that is a string",
         PropertyList::dictionary().set("iconLists", PropertyList::array().append("x")), ""},
        {"an identifier that is a number",
         PropertyList::dictionary().set(
             "iconLists", PropertyList::array().append(PropertyList::array().append(7))),
         ""},
        {"more pages than a home screen holds",
         PropertyList::dictionary().set("iconLists", tooMany), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plist)
            writePlist(*c.plist);
        else
            writeBytes(c.raw);
        const std::string before = readBytes();
        const SBIconState state = SBIconState::load();
        EXPECT_FALSE(state.wasReadFromFile());
        EXPECT_EQ(state.iconLists(), SBApplicationCatalog::defaultIconLists());
        EXPECT_EQ(readBytes(), before);
    }
}

TEST_F(IconStateTest, AStoredLayoutIsReadAndItsOtherKeysSurviveARewrite) {
    // The second page is empty on purpose: an empty page is part of the layout and must survive
    // both reading and writing.
    const SBIconState::IconLists pages = {{"com.example.app01", "com.example.app02"}, {}};
    PropertyList file = pagesPlist(pages);
    file.set("buttonBar", PropertyList::array().append("com.apple.Music"));
    file.set("listUniqueIdentifiers", PropertyList::array().append("A").append("B"));
    writePlist(file);

    SBIconState state = SBIconState::load();
    EXPECT_TRUE(state.wasReadFromFile());
    EXPECT_EQ(state.iconLists(), pages);
    EXPECT_EQ(state.dock(), std::vector<std::string>{"com.apple.Music"});

    // addPage changes the state in memory and save then writes it, so two pages become three, the
    // last two of them empty.
    ASSERT_TRUE(state.addPage());
    ASSERT_TRUE(state.save());
    EXPECT_EQ(storedPages(), (SBIconState::IconLists{pages[0], {}, {}}));
    std::optional<PropertyList> rewritten = PropertyList::readFromFile(kPath);
    ASSERT_TRUE(rewritten);
    // Still two entries although there are now three pages: the key is carried over untouched, not
    // fitted to the new page count.
    EXPECT_EQ(*rewritten->valueForKey("listUniqueIdentifiers"),
              PropertyList::array().append("A").append("B"));
    EXPECT_EQ(*rewritten->valueForKey("buttonBar"),
              PropertyList::array().append("com.apple.Music"));
    EXPECT_EQ(SBIconState::load().iconLists(), state.iconLists()) << "read back as written";
}

TEST_F(IconStateTest, AddingAndRemovingPagesRewritesTheFile) {
    Ref<SBRootFolderController> controller = SBRootFolderController::alloc()->init();
    // Asks for the view before the first change, so the additions and removals below have to show
    // up in its pages as well as in the file.
    controller->contentView();
    ASSERT_TRUE(controller->addPage());
    SBIconState::IconLists expected = SBApplicationCatalog::defaultIconLists();
    expected.emplace_back();
    EXPECT_EQ(storedPages(), expected);
    EXPECT_EQ(controller->contentView()->iconListViews().size(), 4u);

    // Starts from four pages, so each value is the number left after the removal. The count is
    // unsigned, but the loop ends at 0 and never goes below it.
    for (size_t pages = 3; pages >= 1; --pages) {
        SCOPED_TRACE(pages);
        ASSERT_TRUE(controller->removePage());
        // Only the last page goes, and its icons with it: the other pages must be exactly as
        // before, so none of those icons may be moved onto them.
        expected.pop_back();
        EXPECT_EQ(storedPages(), expected);
        EXPECT_EQ(controller->contentView()->iconListViews().size(), pages);
    }
    const std::string lastPage = readBytes();
    EXPECT_FALSE(controller->removePage()) << "the home screen keeps one page";
    // A refused removal leaves the file with the same bytes.
    EXPECT_EQ(readBytes(), lastPage);
    EXPECT_EQ(controller->contentView()->iconListViews().size(), 1u);
}

TEST_F(IconStateTest, AChangeAfterADamagedFileReplacesItWithTheDefaultLayoutChanged) {
    writeBytes("garbage");
    Ref<SBRootFolderController> controller = SBRootFolderController::alloc()->init();
    ASSERT_TRUE(controller->addPage());
    // The three default pages and the new one: the damaged content contributes nothing.
    EXPECT_EQ(storedPages().size(), 4u);
    EXPECT_TRUE(SBIconState::load().wasReadFromFile());
}

TEST_F(IconStateTest, AFailedWriteSaysSoAndLeavesNothingBehind) {
    // A file where the directory should be.
    root.writeFile("/var/mobile/Library/SpringBoard", {'x'});
    // With its directory blocked the layout cannot be read either, so this is the default one.
    // Adding a page still works, because only save touches the disk.
    SBIconState state = SBIconState::load();
    ASSERT_TRUE(state.addPage());
    EXPECT_FALSE(state.save());
    // The file in the way must not have been replaced by a directory.
    EXPECT_FALSE(std::filesystem::is_directory(root.host("/var/mobile/Library/SpringBoard")));
}

} // namespace
