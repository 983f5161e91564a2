// TemporaryDeviceRoot: a fresh device root for one test. DEVICE_ROOT points at it while the
// object lives (the previous value comes back afterwards); the directory is removed at the end.
#pragma once

#include <optional>
#include <string>

class TemporaryDeviceRoot {
public:
    TemporaryDeviceRoot();
    ~TemporaryDeviceRoot();
    TemporaryDeviceRoot(const TemporaryDeviceRoot&) = delete;
    TemporaryDeviceRoot& operator=(const TemporaryDeviceRoot&) = delete;

    const std::string& path() const { return _path; }
    // The host path of a device path under this root.
    std::string host(const std::string& devicePath) const { return _path + devicePath; }

private:
    std::string _path;
    std::optional<std::string> _previous;
};
