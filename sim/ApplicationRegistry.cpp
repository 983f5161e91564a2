#include "ApplicationRegistry.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/PropertyList.h>

#include <vector>

namespace fs = std::filesystem;

namespace lumsim {

namespace {

// The name is appended to the bundle's path, so "../Other" or "a/b" would name something outside
// the bundle's top level.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool isBundleName(const std::string& name) {
    return name.size() > 4 && name.ends_with(".app");
}

} // namespace

ApplicationRegistry ApplicationRegistry::scan(const fs::path& root) {
    ApplicationRegistry registry;
    // Everything is read inside the root as the device sees it: a bundle or Info.plist that is a
    // symbolic link cannot lead out of it, and a FIFO is refused rather than waited on.
    const DeviceRoot::FileDescriptor rootFd = DeviceRoot::openRootAt(root.string());
    if (!rootFd) return registry;
    const std::optional<std::vector<std::string>> names =
        DeviceRoot::contentsOfDirectoryAt(rootFd.get(), kDirectory);
    if (!names) return registry;
    for (const std::string& name : *names) {
        if (!isBundleName(name)) continue;
        const std::string bundle = std::string(kDirectory) + "/" + name;
        std::optional<PropertyList> info =
            PropertyList::readFromFileAt(rootFd.get(), bundle + "/Info.plist");
        if (!info) continue;
        const PropertyList* identifier = info->valueForKey("CFBundleIdentifier");
        const PropertyList* executable = info->valueForKey("CFBundleExecutable");
        if (!identifier || !executable || !identifier->stringValue() ||
            !executable->stringValue() || !isPlainFileName(*executable->stringValue()))
            continue;
        registry._hosts.emplace(*identifier->stringValue(),
                                bundle + "/" + *executable->stringValue());
    }
    return registry;
}

std::optional<std::string>
ApplicationRegistry::hostPath(const std::string& bundleIdentifier) const {
    auto it = _hosts.find(bundleIdentifier);
    if (it == _hosts.end()) return std::nullopt;
    return it->second;
}

} // namespace lumsim
