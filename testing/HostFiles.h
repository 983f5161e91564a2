// Whole files at host paths, for the tests and the benchmarks alike (no GoogleTest here).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The bytes of the file at `path`; nullopt when it cannot be opened or read.
std::optional<std::string> readHostFile(const std::filesystem::path& path);

// Writes `bytes` to `path`, replacing what is there and making its missing directories; false
// when any of it fails.
[[nodiscard]] bool writeHostFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
[[nodiscard]] bool writeHostFile(const std::filesystem::path& path, std::string_view bytes);

// One line per entry under `folder`, recursively and without following links, sorted: its path
// relative to `folder`, its kind (file, dir, link with its target, fifo, other), size and
// modification time in nanoseconds. Two listings are equal only when nothing under `folder` was
// made, removed, changed or touched in between. Empty for a missing folder.
std::vector<std::string> listHostTree(const std::filesystem::path& folder);

// What a careless or hostile user leaves at a path where a file is expected.
enum class Planted {
    LinkTo,    // a symbolic link to a target
    Fifo,      // would block a plain open for ever
    Directory, // an empty folder
};
// Makes `kind` at `path`, whose folder must exist (`target` is the link's); false when it cannot,
// or when something is there already.
[[nodiscard]] bool plantHostFile(const std::filesystem::path& path, Planted kind,
                                 const std::filesystem::path& target = {});

} // namespace testsupport
