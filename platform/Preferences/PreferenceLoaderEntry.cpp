#include <Preferences/PreferenceLoaderEntry.h>

#include <Foundation/NSFileManager.h>
#include <Foundation/NSLog.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view kSuffix = ".plist";

// A string value under `key`: nullptr when absent; `wrongType` set when present but not a string.
const std::string* stringFor(const PropertyList& dictionary, const char* key, bool& wrongType) {
    const PropertyList* value = dictionary.valueForKey(key);
    if (!value) return nullptr;
    const std::string* text = value->stringValue();
    if (!text) wrongType = true;
    return text;
}

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A path that stays inside the directory it is relative to: plain names joined by single
// slashes ("Assets/Images/icon.png"), never absolute, never "." or "..".
bool isPathInside(const std::string& path) {
    if (path.empty()) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        // Without a further slash, the huge count from npos is cut by substr to the rest of the
        // text. Empty parts fail, which refuses "/icon.png", "Assets//icon.png" and "Assets/"
        // alike.
        if (!isPlainFileName(path.substr(start, slash - start))) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Gives a lower-case copy for comparing labels. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which bytes above 127 can be as plain char.
std::string folded(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<PreferenceLoaderEntry> refuse(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
    return std::nullopt;
}

} // namespace

std::optional<PreferenceLoaderEntry>
PreferenceLoaderEntry::fromPropertyList(const PropertyList& plist, std::string* reason) {
    const PropertyList* entry = plist.valueForKey("entry");
    if (!entry || !entry->dictionaryValue()) return refuse(reason, "no \"entry\" dictionary");
    bool wrongType = false;
    const std::string* cell = stringFor(*entry, "cell", wrongType);
    const std::string* bundle = stringFor(*entry, "bundle", wrongType);
    const std::string* label = stringFor(*entry, "label", wrongType);
    const std::string* icon = stringFor(*entry, "icon", wrongType);
    const std::string* bundlePath = stringFor(*entry, "bundlePath", wrongType);
    if (wrongType) return refuse(reason, "a value that is not a string");
    if (cell && *cell != "PSLinkCell")
        return refuse(reason, "cell \"" + *cell + "\" is not PSLinkCell");
    if (const PropertyList* isController = entry->valueForKey("isController")) {
        if (isController->boolValue() != true && isController->integerValue() != 1)
            return refuse(reason, "isController is not YES");
    }
    if (!bundle || bundle->empty()) return refuse(reason, "no \"bundle\"");
    if (!isPlainFileName(*bundle)) return refuse(reason, "\"bundle\" is not a name");
    if (!label || label->empty()) return refuse(reason, "no \"label\"");
    if (bundlePath && (bundlePath->empty() || bundlePath->front() != '/'))
        return refuse(reason, "\"bundlePath\" is not an absolute path");
    if (icon && !isPathInside(*icon))
        return refuse(reason, "\"icon\" is not a path inside the bundle");

    PreferenceLoaderEntry result;
    result.label = *label;
    result.bundleName = *bundle;
    result.bundlePath =
        bundlePath ? *bundlePath : std::string(kDefaultBundleDirectory) + "/" + *bundle + ".bundle";
    while (result.bundlePath.size() > 1 && result.bundlePath.back() == '/')
        result.bundlePath.pop_back();
    if (icon) result.iconPath = result.bundlePath + "/" + *icon;
    return result;
}

std::vector<PreferenceLoaderEntry> PreferenceLoaderEntry::loadAll(const std::string& directory) {
    std::vector<PreferenceLoaderEntry> entries;
    auto names =
        NSFileManager::defaultManager()->contentsOfDirectoryAtPath_error(directory, nullptr);
    if (!names) return entries;
    for (const std::string& name : *names) {
        // The size test drops a file called just ".plist", which has no name before the suffix.
        // The match is case-sensitive, so "A.PLIST" is skipped as well.
        if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) continue;
        const std::string path = directory + "/" + name;
        std::optional<PropertyList> plist = PropertyList::readFromFile(path);
        if (!plist) {
            NSLog("Preferences: skipping %@: not a readable property list", path);
            continue;
        }
        std::string reason;
        std::optional<PreferenceLoaderEntry> entry = fromPropertyList(*plist, &reason);
        if (!entry) {
            NSLog("Preferences: skipping %@: %@", path, reason);
            continue;
        }
        // fromPropertyList() sees only the parsed contents, so the source path is filled in here.
        entry->sourcePath = path;
        entries.push_back(std::move(*entry));
    }
    // "beta", "alpha", "Alpha" sort as "Alpha", "alpha", "beta": the first two fold alike, and
    // then "A" (65) comes before "a" (97). Identical labels keep the order of the directory
    // listing.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PreferenceLoaderEntry& a, const PreferenceLoaderEntry& b) {
                         const std::string fa = folded(a.label), fb = folded(b.label);
                         return fa != fb ? fa < fb : a.label < b.label;
                     });
    return entries;
}
