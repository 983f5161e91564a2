#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace lumsim {

// The applications installed on a device root, as the device's launch services know them:
// each /Applications/NAME.app/Info.plist with a string CFBundleIdentifier and a string
// CFBundleExecutable (a plain file name) is one application, whose host is
// /Applications/NAME.app/EXECUTABLE. Bundles without them are not applications and are left out;
// of two bundles claiming one identifier the first in name order wins. Paths resolve inside the
// root as the device sees them (DeviceRoot): a symbolic link never leads out of it, and an
// Info.plist that is not a regular file (a FIFO) is left out unread. Value type.
class ApplicationRegistry {
public:
    static constexpr const char* kDirectory = "/Applications";

    // Reads the root's applications now; a missing directory gives none.
    static ApplicationRegistry scan(const std::filesystem::path& root);

    // The device path of the host of `bundleIdentifier`, or nullopt when no installed
    // application has that identifier.
    std::optional<std::string> hostPath(const std::string& bundleIdentifier) const;
    const std::map<std::string, std::string>& hosts() const { return _hosts; }

private:
    // Bundle identifier -> device path of the host.
    std::map<std::string, std::string> _hosts;
};

} // namespace lumsim
