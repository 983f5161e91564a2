// SBIconState: the home screen's icon layout and its file,
// /var/mobile/Library/SpringBoard/IconState.plist:
//     {"iconLists": [[bundle ids of page 0], [page 1], ...], "buttonBar": [dock bundle ids]}
//
// A missing or damaged file (not a property list, no "iconLists", no page, a page that is not a
// list of strings, more than kMaxPages pages) gives the default layout of 3 pages
// (SBApplicationCatalog) and is left as it is until the layout changes. A missing or damaged
// "buttonBar" gives the default dock alone. save() writes through Foundation, atomically: a
// reader sees the old file or the new one. Keys it does not know are written back as read.
// Value type; not synchronised.
#pragma once

#include <Foundation/PropertyList.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class SBIconState {
public:
    static constexpr const char* kDefaultPath = "/var/mobile/Library/SpringBoard/IconState.plist";
    static constexpr size_t kMaxPages = 100;

    using IconLists = std::vector<std::vector<std::string>>;

    // The layout stored at the device path `path`, or the default one.
    static SBIconState load(const std::string& path = kDefaultPath);
    // The stock applications on `pageCount` pages (1...kMaxPages) and the default dock, as a fresh
    // device lays them out; its path is kDefaultPath.
    static SBIconState stock(size_t pageCount);

    const std::string& path() const { return _path; }
    // Never empty.
    const IconLists& iconLists() const { return _iconLists; }
    const std::vector<std::string>& dock() const { return _dock; }
    size_t pageCount() const { return _iconLists.size(); }
    // False when load() fell back to the default layout.
    bool wasReadFromFile() const { return _readFromFile; }

    // Appends an empty page; false (nothing changes) at kMaxPages.
    bool addPage();
    // Removes the last page, whose icons leave the home screen; false (nothing changes) when
    // one page is left.
    bool removePage();

    // Replaces the pages (an empty list keeps one empty page); at most kMaxPages are kept.
    void setIconLists(IconLists lists);
    // Drops the pages without icons, keeping one when all are empty.
    void removeEmptyPages();

    // Writes the layout to path(), making its directory when needed. False when the directory or
    // the file cannot be written, with one line saying why in `reason` (may be null); the old file
    // is then as it was.
    bool save(std::string* reason = nullptr) const;
    // The file save() writes, as a binary property list; nullopt when it cannot be encoded.
    std::optional<PropertyList::Bytes> encoded() const;

private:
    std::string _path;
    PropertyList _document = PropertyList::dictionary();
    IconLists _iconLists;
    std::vector<std::string> _dock;
    bool _readFromFile = false;
};
