// NSDictionary: an immutable map from string keys to values, as the device hands out option and
// info dictionaries. Strings are std::string throughout the platform, so a value is either an
// object (held strongly) or a string. Immutable; any thread once made.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class NSDictionary : public NSObject {
    OBJC_CLASS(NSDictionary, NSObject)

public:
    using Value = std::variant<Ref<NSObject>, std::string>;

    // A nil object value leaves its key out, as the device refuses nil values.
    static Ref<NSDictionary> dictionaryWithEntries(std::map<std::string, Value> entries);

    // The object under `key`; nil for a missing key and for a string value.
    NSObject* objectForKey(const std::string& key) const;
    // The string under `key`; nullopt for a missing key and for an object value.
    std::optional<std::string> stringForKey(const std::string& key) const;
    size_t count() const { return _entries.size(); }
    // In byte order.
    std::vector<std::string> allKeys() const;

private:
    std::map<std::string, Value> _entries;
};
