/*
 * Builds a map of entries once and answers lookups by type: a getter finds the key, then asks the
 * variant for its own alternative, so a value of the other kind reads just like a missing key.
 */
#include <Foundation/NSDictionary.h>

#include <utility>

OBJC_IMPLEMENT(NSDictionary)

Ref<NSDictionary> NSDictionary::dictionaryWithEntries(std::map<std::string, Value> entries) {
    Ref<NSDictionary> dictionary = NSDictionary::alloc()->init();
    for (auto& [key, value] : entries) {
        // get_if gives null for a string, so only an entry holding an empty Ref is skipped; an
        // empty string is kept.
        if (const Ref<NSObject>* object = std::get_if<Ref<NSObject>>(&value); object && !*object) {
            continue;
        }
        dictionary->_entries.emplace(key, std::move(value));
    }
    return dictionary;
}

NSObject* NSDictionary::objectForKey(const std::string& key) const {
    auto it = _entries.find(key);
    if (it == _entries.end()) return nullptr;
    const Ref<NSObject>* object = std::get_if<Ref<NSObject>>(&it->second);
    // The pointer is borrowed: a caller that needs the object after the dictionary is gone must
    // hold its own reference.
    return object ? object->get() : nullptr;
}

std::optional<std::string> NSDictionary::stringForKey(const std::string& key) const {
    auto it = _entries.find(key);
    if (it == _entries.end()) return std::nullopt;
    const std::string* text = std::get_if<std::string>(&it->second);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::vector<std::string> NSDictionary::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(_entries.size());
    for (const auto& [key, value] : _entries)
        keys.push_back(key);
    return keys;
}
