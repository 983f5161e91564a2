/*
 * Reads the icon layout from a property list, edits it in memory and writes it back. load() keeps
 * the whole parsed document beside the extracted lists, and encoded() puts the current lists into
 * a copy of it, which is how other keys survive a save. The editing methods touch memory only;
 * nothing reaches the file until save(). They all keep the page count between 1 and kMaxPages.
 */
#include <SpringBoard/SBIconState.h>

#include <Foundation/NSData.h>
#include <Foundation/NSFileManager.h>
#include <SpringBoard/SBApplicationCatalog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

constexpr const char* kIconListsKey = "iconLists";
constexpr const char* kButtonBarKey = "buttonBar";

// One entry that is not a string voids the whole list. An empty array is valid and gives an empty
// list, which differs from nullopt: an empty page or an emptied dock is kept as such.
std::optional<std::vector<std::string>> stringList(const PropertyList* value) {
    if (!value || !value->arrayValue()) return std::nullopt;
    std::vector<std::string> out;
    for (const PropertyList& entry : *value->arrayValue()) {
        const std::string* s = entry.stringValue();
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::optional<SBIconState::IconLists> readIconLists(const PropertyList& document) {
    const PropertyList* lists = document.valueForKey(kIconListsKey);
    if (!lists || !lists->arrayValue() || lists->count() == 0 ||
        lists->count() > SBIconState::kMaxPages)
        return std::nullopt;
    SBIconState::IconLists out;
    for (const PropertyList& page : *lists->arrayValue()) {
        std::optional<std::vector<std::string>> ids = stringList(&page);
        if (!ids) return std::nullopt;
        out.push_back(std::move(*ids));
    }
    return out;
}

PropertyList toArray(const std::vector<std::string>& ids) {
    PropertyList array = PropertyList::array();
    for (const std::string& id : ids)
        array.append(id);
    return array;
}

// The default path gives "/var/mobile/Library/SpringBoard"; a file directly under the root, such
// as "/a", gives "/".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

SBIconState SBIconState::load(const std::string& path) {
    SBIconState state;
    state._path = path;
    std::optional<PropertyList> document = PropertyList::readFromFile(path);
    std::optional<IconLists> lists;
    if (document && document->dictionaryValue()) lists = readIconLists(*document);
    if (lists) {
        // The document is kept only when its pages are usable. Otherwise _document stays an empty
        // dictionary, so the dock read below falls back to the default too, even if the file had a
        // good one. The lists hold copies of the strings, so moving the document does not disturb
        // them.
        state._document = std::move(*document);
        state._iconLists = std::move(*lists);
        state._readFromFile = true;
    } else {
        state._iconLists = SBApplicationCatalog::defaultIconLists();
    }
    std::optional<std::vector<std::string>> dock =
        stringList(state._document.valueForKey(kButtonBarKey));
    state._dock = dock ? std::move(*dock) : SBApplicationCatalog::defaultDock();
    return state;
}

SBIconState SBIconState::stock(size_t pageCount) {
    SBIconState state;
    state._path = kDefaultPath;
    // Clamped before the cast, so a huge count cannot overflow int: 0 gives 1 page and 500 gives
    // 100.
    state._iconLists =
        SBApplicationCatalog::stockIconLists(int(std::clamp<size_t>(pageCount, 1, kMaxPages)));
    state._dock = SBApplicationCatalog::defaultDock();
    return state;
}

bool SBIconState::addPage() {
    if (_iconLists.size() >= kMaxPages) return false;
    _iconLists.emplace_back();
    return true;
}

bool SBIconState::removePage() {
    if (_iconLists.size() <= 1) return false;
    _iconLists.pop_back();
    return true;
}

std::optional<PropertyList::Bytes> SBIconState::encoded() const {
    PropertyList lists = PropertyList::array();
    for (const std::vector<std::string>& page : _iconLists)
        lists.append(toArray(page));
    // Works on a copy, so saving leaves this state unchanged; the two keys set below replace the
    // values that were read.
    PropertyList document = _document;
    document.set(kIconListsKey, std::move(lists));
    document.set(kButtonBarKey, toArray(_dock));
    return document.toBinary();
}

bool SBIconState::save(std::string* reason) const {
    auto fail = [&](const std::string& why) {
        if (reason) *reason = "cannot save " + _path + ": " + why;
        return false;
    };
    // Encoding comes first, so a layout that cannot be encoded leaves the disk untouched.
    const std::optional<PropertyList::Bytes> bytes = encoded();
    if (!bytes) return fail("the layout cannot be encoded");
    Ref<NSError> error;
    if (!NSFileManager::defaultManager()
             ->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
                 parentOf(_path), true, nullptr, &error))
        return fail(error ? error->localizedDescription() : "its folder cannot be made");
    Ref<NSData> data = NSData::dataWithBytes_length(bytes->data(), bytes->size());
    // Cleared so that a failure reports the error of this write and not a stale one from an
    // earlier call.
    errno = 0;
    if (!data->writeToFile_atomically(_path, true))
        return fail(errno ? std::strerror(errno) : "the file cannot be written");
    return true;
}

// Pages past the limit are cut from the end: of 103 pages the first 100 stay.
void SBIconState::setIconLists(IconLists lists) {
    if (lists.empty()) lists.emplace_back();
    if (lists.size() > kMaxPages) lists.resize(kMaxPages);
    _iconLists = std::move(lists);
}

// Later pages move up, so page indexes held from before no longer apply: with page 1 of three
// empty, page 2 becomes page 1.
void SBIconState::removeEmptyPages() {
    std::erase_if(_iconLists, [](const std::vector<std::string>& page) { return page.empty(); });
    if (_iconLists.empty()) _iconLists.emplace_back();
}
