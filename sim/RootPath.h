#pragma once

#include <filesystem>

namespace lumsim {

// `root` as an absolute, normal path without a trailing separator ("/tmp/dev/" -> "/tmp/dev"),
// the form handed to device processes as DEVICE_ROOT.
inline std::filesystem::path absoluteRoot(const std::filesystem::path& root) {
    std::filesystem::path result = std::filesystem::absolute(root).lexically_normal();
    if (result.filename().empty() && result.has_relative_path()) result = result.parent_path();
    return result;
}

} // namespace lumsim
