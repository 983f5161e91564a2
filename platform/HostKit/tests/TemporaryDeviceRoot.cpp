/*
 * Makes a uniquely named directory in the system's temporary folder, points DEVICE_ROOT at it, and
 * undoes both on destruction.
 */
#include "TemporaryDeviceRoot.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

TemporaryDeviceRoot::TemporaryDeviceRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lum-hostkit-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    _path = buffer.data();
    if (const char* previous = std::getenv("DEVICE_ROOT")) _previous = previous;
    setenv("DEVICE_ROOT", _path.c_str(), 1);
}

TemporaryDeviceRoot::~TemporaryDeviceRoot() {
    // A variable that was not set before is removed again, not left empty.
    if (_previous)
        setenv("DEVICE_ROOT", _previous->c_str(), 1);
    else
        unsetenv("DEVICE_ROOT");
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}
