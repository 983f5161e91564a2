#pragma once

#include <Foundation/DeviceRoot.h>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace lumsim {

// The files of one device root as lumiora-sim writes them. Every device path is resolved inside
// the root as the device sees it (DeviceRoot::openAt, openat2 with RESOLVE_IN_ROOT, from a
// descriptor on the root): a symbolic link in the root, absolute or with "..", leads to a place
// inside the root, never out of it. Nothing is opened that could block (a FIFO is refused), and
// files are replaced atomically. Movable, not copyable; one thread at a time.
class DeviceFiles {
public:
    // Opens the directory `root` (host path, made absolute). Throws SimError (kFailure) naming
    // it when it cannot be opened.
    explicit DeviceFiles(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return _root; }

    // `devicePath` ("/usr/lib/...") under the root, as text: for messages only, never opened.
    std::filesystem::path shownPath(const std::string& devicePath) const;

    // True when anything is at `devicePath` (a symbolic link itself counts; its target is not
    // looked at). False when it or a folder on its way is missing.
    bool exists(const std::string& devicePath) const;

    // Makes `devicePath` and its missing parents as directories (0755). Throws SimError
    // (kFailure) with the system's reason when that fails or a non-directory is in the way.
    void createDirectories(const std::string& devicePath) const;

    // Replaces the file at `devicePath` with `bytes` (mode `mode`), making missing parents:
    // a new temporary file beside it, renamed over it. A symbolic link at `devicePath` is
    // replaced, not followed. Throws SimError (kFailure) naming the path and the reason when any
    // step fails or a directory, FIFO or device is at `devicePath`; the old file stays then.
    void write(const std::string& devicePath, std::span<const uint8_t> bytes,
               mode_t mode = 0644) const;

    // write() of the regular file `source` (a host path outside the root) with its permission
    // bits. A running host that has mapped the old file keeps its inode intact.
    void copy(const std::filesystem::path& source, const std::string& devicePath) const;

    // Puts a symbolic link holding `target` at `devicePath`, replacing a file or link there.
    void link(const std::string& devicePath, const std::filesystem::path& target) const;

private:
    DeviceRoot::Parent parentOf(const std::string& devicePath) const;

    std::filesystem::path _root;
    DeviceRoot::FileDescriptor _fd;
};

} // namespace lumsim
