// TemporaryDeviceRoot: a fresh device root for one test or benchmark, in a TemporaryDirectory.
// DEVICE_ROOT names it while the object lives (the previous value, or none, comes back
// afterwards), so Foundation maps every device path of the process into it. Not copyable; one at
// a time per process, since the variable is process-wide. No GoogleTest: benchmarks use it too.
#pragma once

#include <testing/TemporaryDirectory.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class TemporaryDeviceRoot {
public:
    // `prefix` starts the directory's name.
    explicit TemporaryDeviceRoot(const std::string& prefix = "lum-device");
    ~TemporaryDeviceRoot();
    TemporaryDeviceRoot(const TemporaryDeviceRoot&) = delete;
    TemporaryDeviceRoot& operator=(const TemporaryDeviceRoot&) = delete;

    // The root as a host path, as DEVICE_ROOT holds it.
    const std::string& path() const { return _path; }
    // The host path of a device path ("/var/mobile/...") under this root.
    std::string host(std::string_view devicePath) const { return _path + std::string(devicePath); }

    // Writes `bytes` at a device path, making its directories. Aborts the program (std::abort),
    // naming the path, when it cannot: nothing can go on without the files it sets out.
    void writeFile(std::string_view devicePath, const std::vector<uint8_t>& bytes) const;
    // The bytes at a device path; nullopt when there is no such file.
    std::optional<std::vector<uint8_t>> readFile(std::string_view devicePath) const;
    // Names in a device directory, sorted; empty when it is missing.
    std::vector<std::string> list(std::string_view deviceDirectory) const;

private:
    TemporaryDirectory _directory;
    std::string _path;
    std::optional<std::string> _previous;
};

} // namespace testsupport
