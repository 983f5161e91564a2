// The framework's settings store: typed access to one settings domain per ID.
//
// Values live in the device's preferences (one property list per domain); a write persists at
// once and across restarts, and a later read in any process returns it. No one is told of a
// change. A value of another type than the one asked for reads as the default; an invalid
// domain ID reads as the default and stores nothing. Main thread or any thread: the store
// underneath is thread-safe.
#pragma once

#include <Foundation/PropertyList.h>
#include <objc/NSObject.h>

#include <cstdint>
#include <optional>
#include <string>

class ZVPrefsManager : public NSObject {
    OBJC_CLASS(ZVPrefsManager, NSObject)

    // The one store object, created on first use and never freed.
    static ZVPrefsManager* sharedInstance();

    // The stored BOOL, else `defaultValue`. An integer counts as its truth value, and a string
    // as the device's preferences read one: "YES" and "true" (in any case) and a non-zero
    // number are YES, any other string NO.
    bool boolForKey_defaultValue_ID(const std::string& key, bool defaultValue,
                                    const std::string& ID);
    void setBool_forKey_ID(bool value, const std::string& key, const std::string& ID);

    // The stored integer (a BOOL counts as 0 or 1, a numeric string as its number, a decimal
    // truncated towards zero), else 0. 64-bit; callers narrow it.
    int64_t intForKey_ID(const std::string& key, const std::string& ID);
    void setInt_forKey_ID(int64_t value, const std::string& key, const std::string& ID);

    // The stored value of any type, else nil.
    std::optional<PropertyList> objectForKey_ID(const std::string& key, const std::string& ID);
    // Stores `object`; nil removes the key.
    void setObject_forKey_ID(const std::optional<PropertyList>& object, const std::string& key,
                             const std::string& ID);
};
