// AtomicFile: replaces a file's contents so that a reader in any process sees the old bytes or
// the new ones, never a mix, and a crash at any moment leaves one of the two. Internal to
// Foundation; works on host paths (callers map device paths through DeviceRoot first).
#pragma once

#include <Foundation/detail/FileDescriptor.h>
#include <Foundation/detail/FileIdentity.h>

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>

namespace foundation::detail {

class AtomicFile {
public:
    AtomicFile() = delete;

    struct Options {
        mode_t mode = 0644;
        // The new file's modification time is made later than this one (by at least a
        // nanosecond), whatever the clock says.
        std::optional<timespec> modifiedAfter;
        // Receive the identity of the file put in place, and a descriptor open on it.
        FileIdentity* written = nullptr;
        FileDescriptor* descriptor = nullptr;
        // A fixed temporary name (in the same directory as the file) instead of a fresh unique
        // one, for a caller whose lock makes that name its own: one left behind by a writer
        // that died is simply reused.
        std::optional<std::string> temporaryPath;
    };

    // Writes `bytes` to a temporary file in the directory of `path`, fsyncs it, renames it over
    // `path` and fsyncs the directory. False when any step fails; the temporary file is removed
    // then, and `path` holds its old contents unless the failure came after the rename (only the
    // directory fsync can fail so late). Never creates directories.
    static bool replace(const std::string& path, std::span<const uint8_t> bytes,
                        const Options& options);
    static bool replace(const std::string& path, std::span<const uint8_t> bytes) {
        return replace(path, bytes, Options{});
    }

    // fsync of the directory `path`, so that a rename or removal in it is durable.
    static bool syncDirectory(const std::string& path);
    // The directory part of a host path ("." when it has none).
    static std::string directoryOf(const std::string& path);
};

} // namespace foundation::detail
