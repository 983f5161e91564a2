/*
 * Copies the calling process's environment, leaving out the two device variables, and then appends
 * fresh values for them. The copy is taken once in the constructor, so later changes to the
 * process environment do not reach it.
 */
#include "DeviceEnvironment.h"

#include "RootPath.h"

#include <string_view>
#include <unistd.h>

extern char** environ;

namespace lumsim {

DeviceEnvironment::DeviceEnvironment(const std::filesystem::path& root,
                                     const std::optional<UIScreenProfile>& screen) {
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text = *entry;
        // The equals sign is part of the match, so a variable such as DEVICE_ROOT_OLD is kept.
        // LUM_SCREEN is dropped even when no screen is given, so an inherited profile does not
        // slip through.
        if (text.starts_with("DEVICE_ROOT=") || text.starts_with("LUM_SCREEN=")) continue;
        _entries.emplace_back(text);
    }
    _entries.push_back("DEVICE_ROOT=" + absoluteRoot(root).string());
    if (screen) _entries.push_back("LUM_SCREEN=" + screen->toString());
}

// execve() takes non-const pointers but does not modify the strings, which is what makes the cast
// acceptable.
std::vector<char*> DeviceEnvironment::pointers() const {
    std::vector<char*> result;
    for (const std::string& entry : _entries)
        result.push_back(const_cast<char*>(entry.c_str()));
    result.push_back(nullptr);
    return result;
}

} // namespace lumsim
