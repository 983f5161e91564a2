#include <ZentrovaKit/ZVPrefsManager.h>

#include <Foundation/Preferences.h>
#include <dispatch/dispatch.h>

OBJC_IMPLEMENT(ZVPrefsManager)

ZVPrefsManager* ZVPrefsManager::sharedInstance() {
    static dispatch_once_t once;
    static Ref<ZVPrefsManager> shared;
    dispatch_once(&once, [] { shared = ZVPrefsManager::alloc()->init(); });
    return shared.get();
}

bool ZVPrefsManager::boolForKey_defaultValue_ID(const std::string& key, bool defaultValue,
                                                const std::string& ID) {
    const std::optional<PropertyList> value = Preferences::shared().copyValue(key, ID);
    if (!value) return defaultValue;
    if (auto b = value->boolValue()) return *b;
    if (auto i = value->integerValue()) return *i != 0;
    return defaultValue;
}

void ZVPrefsManager::setBool_forKey_ID(bool value, const std::string& key, const std::string& ID) {
    Preferences::shared().setValue(key, PropertyList(value), ID);
}

int64_t ZVPrefsManager::intForKey_ID(const std::string& key, const std::string& ID) {
    const std::optional<PropertyList> value = Preferences::shared().copyValue(key, ID);
    if (!value) return 0;
    if (auto i = value->integerValue()) return *i;
    if (auto b = value->boolValue()) return *b ? 1 : 0;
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
