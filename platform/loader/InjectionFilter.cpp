/*
 * Reduces a parsed property list to two lists of names, which matches() then searches in turn for
 * an equal string.
 */
#include <loader/InjectionFilter.h>

#include <algorithm>

namespace {

// Null stands for a missing key, so callers can pass on what valueForKey() returns without a
// check.
std::vector<std::string> stringsOf(const PropertyList* list) {
    std::vector<std::string> result;
    const PropertyList::Array* array = list ? list->arrayValue() : nullptr;
    if (!array) return result;
    for (const PropertyList& entry : *array)
        if (const std::string* text = entry.stringValue()) result.push_back(*text);
    return result;
}

} // namespace

InjectionFilter InjectionFilter::fromPropertyList(const PropertyList& plist) {
    InjectionFilter filter;
    const PropertyList* dictionary = plist.valueForKey("Filter");
    // Returning here leaves both lists empty, and an empty list matches no name, not even an empty
    // one.
    if (!dictionary || !dictionary->dictionaryValue()) return filter;
    filter._bundles = stringsOf(dictionary->valueForKey("Bundles"));
    filter._executables = stringsOf(dictionary->valueForKey("Executables"));
    return filter;
}

bool InjectionFilter::matches(const std::string& bundleIdentifier,
                              const std::string& executableName) const {
    return std::find(_bundles.begin(), _bundles.end(), bundleIdentifier) != _bundles.end() ||
           std::find(_executables.begin(), _executables.end(), executableName) !=
               _executables.end();
}
