#include <loader/Loader.h>

#include <Foundation/DeviceRoot.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSLog.h>
#include <Foundation/PropertyList.h>
#include <loader/InjectionFilter.h>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

constexpr std::string_view kFilterSuffix = ".plist";

bool isRegularFile(const std::string& devicePath) {
    auto hostPath = DeviceRoot::resolve(devicePath);
    struct stat info;
    return hostPath && ::stat(hostPath->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::vector<std::string> Loader::injectInto(const std::string& bundleIdentifier,
                                            const std::string& executableName) {
    std::vector<std::string> loaded;
    const std::string directory = kDirectory;
    // Sorted by byte order, which is the load order.
    auto names =
        NSFileManager::defaultManager()->contentsOfDirectoryAtPath_error(directory, nullptr);
    if (!names) return loaded;
    for (const std::string& name : *names) {
        if (name.size() <= kFilterSuffix.size() || !name.ends_with(kFilterSuffix)) continue;
        const std::string filterPath = directory + "/" + name;
        if (!isRegularFile(filterPath)) continue;
        auto plist = PropertyList::readFromFile(filterPath);
        if (!plist) {
            NSLog("Loader: cannot read the filter %@: not a readable property list", filterPath);
            continue;
        }
        if (!InjectionFilter::fromPropertyList(*plist).matches(bundleIdentifier, executableName))
            continue;

        const std::string libraryPath =
            directory + "/" + name.substr(0, name.size() - kFilterSuffix.size()) + ".dylib";
        auto hostPath = DeviceRoot::resolve(libraryPath);
        if (!hostPath) {
            NSLog("Loader: cannot load %@: the path leaves the device root", libraryPath);
            continue;
        }
        // dlerror() is per thread and reset by each call; read it right after the failure.
        dlerror();
        if (!::dlopen(hostPath->c_str(), RTLD_NOW | RTLD_GLOBAL)) {
            const char* reason = dlerror();
            NSLog("Loader: cannot load %@: %s", libraryPath, reason ? reason : "unknown error");
            continue;
        }
        loaded.push_back(libraryPath);
    }
    return loaded;
}
