#include <loader/Loader.h>

#include <Foundation/DeviceRoot.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSLog.h>
#include <Foundation/PropertyList.h>
#include <loader/DeviceLibrary.h>
#include <loader/InjectionFilter.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr std::string_view kFilterSuffix = ".plist";

// Why the filter at `devicePath` cannot be read as one, before it is parsed: nullopt when it is
// a regular file inside the root.
std::optional<std::string> filterFileProblem(int root, const std::string& devicePath) {
    DeviceRoot::FileDescriptor fd = DeviceRoot::openAt(root, devicePath, O_PATH);
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0) return std::string(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return std::nullopt;
}

} // namespace

std::vector<std::string>
Loader::injectInto(const std::string& bundleIdentifier, const std::string& executableName,
                   const std::function<void(const std::string& devicePath)>& willLoad) {
    std::vector<std::string> loaded;
    const std::string directory = kDirectory;
    DeviceRoot::FileDescriptor root = DeviceRoot::openRoot();
    if (!root) return loaded;
    // Sorted by byte order, which is the load order.
    auto names =
        NSFileManager::defaultManager()->contentsOfDirectoryAtPath_error(directory, nullptr);
    if (!names) return loaded;
    for (const std::string& name : *names) {
        if (name.size() <= kFilterSuffix.size() || !name.ends_with(kFilterSuffix)) continue;
        const std::string filterPath = directory + "/" + name;
        if (std::optional<std::string> problem = filterFileProblem(root.get(), filterPath)) {
            NSLog("Loader: cannot read the filter %@: %@", filterPath, *problem);
            continue;
        }
        auto plist = PropertyList::readFromFile(filterPath);
        if (!plist) {
            NSLog("Loader: cannot read the filter %@: not a readable property list", filterPath);
            continue;
        }
        if (!InjectionFilter::fromPropertyList(*plist).matches(bundleIdentifier, executableName))
            continue;

        const std::string libraryPath =
            directory + "/" + name.substr(0, name.size() - kFilterSuffix.size()) + ".dylib";
        NSLog("Loader: loading %@", libraryPath);
        if (willLoad) willLoad(libraryPath);
        if (std::optional<std::string> problem = DeviceLibrary::load(root.get(), libraryPath)) {
            NSLog("Loader: cannot load %@: %@", libraryPath, *problem);
            continue;
        }
        loaded.push_back(libraryPath);
    }
    return loaded;
}
