// Whole files at host paths, for the tests and the benchmarks alike (no GoogleTest here).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace testsupport {

// The bytes of the file at `path`; nullopt when it cannot be opened or read.
std::optional<std::string> readHostFile(const std::filesystem::path& path);

// Writes `bytes` to `path`, replacing what is there and making its missing directories; false
// when any of it fails.
[[nodiscard]] bool writeHostFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
[[nodiscard]] bool writeHostFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace testsupport
