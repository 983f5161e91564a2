// Loader: injects tweak libraries into a host process, as the device's substrate loader does.
//
// Each "*.plist" in /var/jb/Library/MobileSubstrate/DynamicLibraries (a device path, through
// DeviceRoot) is a library's filter (InjectionFilter); when it names the host, the library of
// the same base name with ".dylib" in that directory is loaded with dlopen(RTLD_NOW |
// RTLD_GLOBAL), so its initialisers run then, in their declared order, and later libraries see
// its symbols. Libraries load in the byte order of their filter files' names.
//
// Each library is loaded by DeviceLibrary: opened inside the device root (a symbolic link
// resolves as on the device), checked to be a whole ELF shared object for this machine, and
// handed to dlopen as the descriptor that was checked.
#pragma once

#include <functional>
#include <string>
#include <vector>

class Loader {
public:
    static constexpr const char* kDirectory = "/var/jb/Library/MobileSubstrate/DynamicLibraries";

    Loader() = delete;

    // Loads every library whose filter matches the host. A host calls it once, after its
    // classes are registered and before its run loop starts, on its main thread. A filter file
    // that cannot be read (damaged, a directory, a FIFO), and a library that fails to load
    // (missing, not a regular file, not an ELF shared object for this machine, truncated, an
    // unresolved symbol), are reported on the host's log (NSLog: one line naming the device path
    // and the reason, dlerror()'s text when dlopen refused it) and skipped; the host goes on. No
    // DEVICE_ROOT, or no such directory, loads nothing and reports nothing. Libraries are never
    // unloaded. Before it opens each library it logs "Loader: loading <device path>" and calls
    // `willLoad` (when given) with the device path, so a library that never returns from its
    // initialisers, or kills the host in them, can be named. Returns the device paths of the
    // libraries it loaded, in load order.
    static std::vector<std::string>
    injectInto(const std::string& bundleIdentifier, const std::string& executableName,
               const std::function<void(const std::string& devicePath)>& willLoad = {});
};
