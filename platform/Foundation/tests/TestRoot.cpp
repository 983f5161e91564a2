/*
 * Gives a test its own directory in the system's temporary folder and points the process-wide
 * DEVICE_ROOT at it. Construction saves the old value before overwriting it and destruction puts
 * it back, so nested roots must be destroyed in reverse order. The file helpers reach that
 * directory through host().
 */
#include "TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TestRoot::TestRoot() {
    if (const char* old = std::getenv("DEVICE_ROOT")) _previous = old;
    std::string pattern = (fs::temp_directory_path() / "lum-foundation-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real name only after
    // this call.
    if (!::mkdtemp(pattern.data())) std::abort();
    _path = pattern;
    ::setenv("DEVICE_ROOT", _path.c_str(), 1);
}

TestRoot::~TestRoot() {
    if (_previous)
        ::setenv("DEVICE_ROOT", _previous->c_str(), 1);
    else
        ::unsetenv("DEVICE_ROOT");
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(_path, ec);
}

void TestRoot::writeFile(const std::string& devicePath, const std::vector<uint8_t>& bytes) const {
    // host() joins without a separator, so devicePath must start with a slash to land inside the
    // root.
    const fs::path p = host(devicePath);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << p;
}

std::optional<std::vector<uint8_t>> TestRoot::readFile(const std::string& devicePath) const {
    std::ifstream in(host(devicePath), std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> TestRoot::list(const std::string& deviceDirectory) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(host(deviceDirectory), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
