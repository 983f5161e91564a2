/*
 * Reads and writes preference values by key and ID through the shared Preferences, keeping no copy
 * of its own. The typed getters convert what is stored, trying booleans, integers and then strings
 * that spell one, so a value written as another type can still be read. The object accessors and
 * the setters convert nothing.
 */
#include <ZentrovaKit/ZVPrefsManager.h>

#include <Foundation/Preferences.h>
#include <dispatch/dispatch.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>

OBJC_IMPLEMENT(ZVPrefsManager)

namespace {

// The number a string spells, as the device's preferences read one: an integer or a decimal,
// with blanks around it allowed; nullopt for anything else. An integer is kept exact; a decimal
// is truncated towards zero.
std::optional<int64_t> numberIn(const std::string& text, bool* nonZero) {
    size_t begin = text.find_first_not_of(" \t\n");
    size_t end = text.find_last_not_of(" \t\n");
    if (begin == std::string::npos) return std::nullopt;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    // std::from_chars takes a minus sign but not a plus.
    if (*first == '+') ++first;
    int64_t integer = 0;
    if (auto [ptr, ec] = std::from_chars(first, last, integer); ec == std::errc() && ptr == last) {
        *nonZero = integer != 0;
        return integer;
    }
    // Reached by decimals and by integers too large for int64_t. `nonZero` is taken before
    // truncation: "0.5" returns 0 yet counts as non-zero, so it reads as true for a bool and as 0
    // for an int.
    double real = 0;
    auto [ptr, ec] = std::from_chars(first, last, real);
    if (ec != std::errc() || ptr != last || !std::isfinite(real)) return std::nullopt;
    *nonZero = real != 0;
    // Converting a double outside the int64_t range is undefined, so values near the limits and
    // beyond are clamped: "1e19" gives INT64_MAX.
    if (real >= 9.2e18 || real <= -9.2e18) return real > 0 ? INT64_MAX : INT64_MIN;
    return static_cast<int64_t>(real);
}

// The length check rejects text with an embedded NUL, where strcasecmp would stop early and report
// a match.
bool equalsIgnoringCase(const std::string& text, const char* word) {
    return strcasecmp(text.c_str(), word) == 0 && text.size() == std::strlen(word);
}

} // namespace

// Created once, even when threads race for it, and kept alive by the static reference.
ZVPrefsManager* ZVPrefsManager::sharedInstance() {
    static dispatch_once_t once;
    static Ref<ZVPrefsManager> shared;
    dispatch_once(&once, [] { shared = ZVPrefsManager::alloc()->init(); });
    return shared.get();
}

// The default is for a missing key or a value of no readable kind. A string that spells neither
// yes nor a number, such as "maybe", gives false even when the default is true.
bool ZVPrefsManager::boolForKey_defaultValue_ID(const std::string& key, bool defaultValue,
                                                const std::string& ID) {
    const std::optional<PropertyList> value = Preferences::shared().copyValue(key, ID);
    if (!value) return defaultValue;
    if (auto b = value->boolValue()) return *b;
    if (auto i = value->integerValue()) return *i != 0;
    if (const std::string* text = value->stringValue()) {
        // `defaults write D key YES` stores the string "YES".
        if (equalsIgnoringCase(*text, "YES") || equalsIgnoringCase(*text, "true")) return true;
        bool nonZero = false;
        return numberIn(*text, &nonZero) && nonZero;
    }
    return defaultValue;
}

void ZVPrefsManager::setBool_forKey_ID(bool value, const std::string& key, const std::string& ID) {
    Preferences::shared().setValue(key, PropertyList(value), ID);
}

// Returns 0 for a missing or unreadable value, so callers cannot tell that from a stored 0. The
// string "12.7" gives 12.
int64_t ZVPrefsManager::intForKey_ID(const std::string& key, const std::string& ID) {
    const std::optional<PropertyList> value = Preferences::shared().copyValue(key, ID);
    if (!value) return 0;
    if (auto i = value->integerValue()) return *i;
    if (auto b = value->boolValue()) return *b ? 1 : 0;
    if (const std::string* text = value->stringValue()) {
        bool nonZero = false;
        return numberIn(*text, &nonZero).value_or(0);
    }
    return 0;
}

void ZVPrefsManager::setInt_forKey_ID(int64_t value, const std::string& key,
                                      const std::string& ID) {
    Preferences::shared().setValue(key, PropertyList(value), ID);
}

std::optional<PropertyList> ZVPrefsManager::objectForKey_ID(const std::string& key,
                                                            const std::string& ID) {
    return Preferences::shared().copyValue(key, ID);
}

void ZVPrefsManager::setObject_forKey_ID(const std::optional<PropertyList>& object,
                                         const std::string& key, const std::string& ID) {
    Preferences::shared().setValue(key, object, ID);
}
