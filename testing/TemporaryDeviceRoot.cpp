#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace fs = std::filesystem;

TemporaryDeviceRoot::TemporaryDeviceRoot(const std::string& prefix)
    : _directory(prefix), _path(_directory.path().string()) {
    if (const char* previous = std::getenv("DEVICE_ROOT")) _previous = previous;
    ::setenv("DEVICE_ROOT", _path.c_str(), 1);
}

TemporaryDeviceRoot::~TemporaryDeviceRoot() {
    if (_previous)
        ::setenv("DEVICE_ROOT", _previous->c_str(), 1);
    else
        ::unsetenv("DEVICE_ROOT");
}

void TemporaryDeviceRoot::writeFile(std::string_view devicePath,
                                    const std::vector<uint8_t>& bytes) const {
    const fs::path path = host(devicePath);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::optional<std::vector<uint8_t>> TemporaryDeviceRoot::readFile(std::string_view devicePath) const {
    std::ifstream in(host(devicePath), std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> TemporaryDeviceRoot::list(std::string_view deviceDirectory) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(host(deviceDirectory), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
