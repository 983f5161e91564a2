#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

namespace lumsim {

// Replaces files so that a reader (or a host running from the root) sees either the old
// file or the complete new one, never a half-written one: the content goes to a temporary
// file beside the target, is flushed to disk and renamed over it.
class AtomicFile {
public:
    // Writes `bytes` to `path` (mode 0644). The directory must exist. Throws SimError
    // (kFailure) naming the path when any step fails; the temporary file is removed then.
    static void write(const std::filesystem::path& path, std::span<const std::byte> bytes);

    // Copies the regular file `source` to `target` with its permission bits, the same way.
    // A library that a running host has mapped keeps its old inode and stays intact.
    static void copy(const std::filesystem::path& source, const std::filesystem::path& target);
};

} // namespace lumsim
