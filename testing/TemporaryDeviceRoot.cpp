/*
 * Points DEVICE_ROOT at a fresh temporary directory for the object's life and turns device paths
 * into host paths by putting that root in front. The file calls go through the HostFiles functions
 * with the path so mapped.
 */
#include <testing/TemporaryDeviceRoot.h>

#include <testing/HostFiles.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace fs = std::filesystem;

TemporaryDeviceRoot::TemporaryDeviceRoot(const std::string& prefix)
    : _directory(prefix), _path(_directory.path().string()) {
    // Copied, since the setenv below may invalidate the pointer. A variable that was set but empty
    // is kept apart from an unset one.
    if (const char* previous = std::getenv("DEVICE_ROOT")) _previous = previous;
    ::setenv("DEVICE_ROOT", _path.c_str(), 1);
}

TemporaryDeviceRoot::~TemporaryDeviceRoot() {
    // The variable is restored before _directory, a member, is destroyed, so it does not name a
    // removed directory.
    if (_previous)
        ::setenv("DEVICE_ROOT", _previous->c_str(), 1);
    else
        ::unsetenv("DEVICE_ROOT");
}

void TemporaryDeviceRoot::writeFile(std::string_view devicePath,
                                    const std::vector<uint8_t>& bytes) const {
    const std::string path = host(devicePath);
    if (!writeHostFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::optional<std::vector<uint8_t>>
TemporaryDeviceRoot::readFile(std::string_view devicePath) const {
    std::optional<std::string> bytes = readHostFile(host(devicePath));
    if (!bytes) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

std::vector<std::string> TemporaryDeviceRoot::list(std::string_view deviceDirectory) const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a missing directory yields no entries instead of an exception.
    for (const auto& entry : fs::directory_iterator(host(deviceDirectory), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
