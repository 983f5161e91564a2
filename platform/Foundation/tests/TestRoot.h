// TestRoot: a fresh temporary device root for one test. Sets DEVICE_ROOT to it for the test's
// lifetime (restoring the previous value afterwards) and removes the directory at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    const std::string& path() const { return _path; }
    // The host path of a device path under this root.
    std::string host(const std::string& devicePath) const { return _path + devicePath; }

    // Small file helpers on device paths; they abort the test on failure.
    void writeFile(const std::string& devicePath, const std::vector<uint8_t>& bytes) const;
    std::optional<std::vector<uint8_t>> readFile(const std::string& devicePath) const;
    // Names in a device directory, sorted; empty when it is missing.
    std::vector<std::string> list(const std::string& deviceDirectory) const;

private:
    std::string _path;
    std::optional<std::string> _previous;
};
