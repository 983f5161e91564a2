// DeviceRoot: where the device's file system lives on the host.
//
// Device paths stay in the code exactly as the device has them ("/var/mobile/Library/..."); every
// file access of Foundation maps them into the directory named by the environment variable
// DEVICE_ROOT. The path is first checked as text: "." and ".." are applied to the path itself,
// and a path whose ".." would climb above "/" is refused. Files are then opened from a descriptor
// on the root with openat2(RESOLVE_IN_ROOT), so symbolic links resolve as the device sees them: an
// absolute link names a path inside the root, and ".." in a link stops at the root. resolve()
// only maps the text; every open goes through openAt() and its kin. Any thread.
#pragma once

#include <Foundation/FileDescriptor.h>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DeviceRoot {
public:
    DeviceRoot() = delete;

    static constexpr const char* kEnvironmentVariable = "DEVICE_ROOT";

    // The value of DEVICE_ROOT without trailing slashes ("/" stays "/"); nullopt when it is unset
    // or empty.
    static std::optional<std::string> root();

    // The host path of `devicePath` under root(): nullopt when there is no root, or the path is
    // not absolute, holds a NUL, or leaves the root lexically ("/var/../../etc/passwd"). The
    // result is normalised: no ".", "..", repeated or trailing slashes; "/" maps to the root.
    static std::optional<std::string> resolve(std::string_view devicePath);

    // resolve() against an explicit root instead of DEVICE_ROOT; nullopt for an empty root too.
    static std::optional<std::string> resolveUnder(std::string_view root,
                                                   std::string_view devicePath);

    // The normalised path relative to the root ("var/mobile"; "." for "/"), under the same rules
    // as resolve(); nullopt when they refuse it.
    static std::optional<std::string> relativePath(std::string_view devicePath);

    using FileDescriptor = foundation::FileDescriptor;

    // A descriptor (O_PATH | O_DIRECTORY) on the directory named by DEVICE_ROOT, or on
    // `hostRoot`; invalid, with errno set, when there is none or it cannot be opened.
    static FileDescriptor openRoot();
    static FileDescriptor openRootAt(const std::string& hostRoot);

    // open(2) of `devicePath` inside the root `rootFd`, with symbolic links resolved inside it
    // and no /proc magic links; O_CLOEXEC is added. Invalid, with errno set, on failure (EINVAL
    // for a path the text check refuses).
    static FileDescriptor openAt(int rootFd, std::string_view devicePath, int flags,
                                 mode_t mode = 0);
    // openAt() under DEVICE_ROOT (ENOENT when it is unset).
    static FileDescriptor open(std::string_view devicePath, int flags, mode_t mode = 0);
    // openAt() with O_NONBLOCK added (a FIFO never blocks the open), then refused unless it is a
    // regular file: EISDIR for a directory, EINVAL for anything else. O_TRUNC applies only after
    // the check; O_NONBLOCK stays set on the result.
    static FileDescriptor openRegularAt(int rootFd, std::string_view devicePath, int flags,
                                        mode_t mode = 0);

    // The whole regular file at `devicePath` inside the root, opened as openRegularAt() opens it
    // (a FIFO neither blocks nor is read). nullopt, with errno set, when it cannot be opened or
    // read, and EFBIG when it holds more than `limit` bytes.
    static std::optional<std::vector<uint8_t>>
    readRegularAt(int rootFd, std::string_view devicePath, size_t limit);

    // The names in the directory at `devicePath` inside the root (no "." or ".."), sorted by
    // byte order. nullopt, with errno set, when it is missing, not a directory or unreadable.
    static std::optional<std::vector<std::string>>
    contentsOfDirectoryAt(int rootFd, std::string_view devicePath);

    // The directory holding the last component of `devicePath`, opened O_RDONLY | O_DIRECTORY
    // inside the root for *at() calls on `name` (which holds no '/' and is never "." or "..").
    // With `createParents`, missing directories are made (0755) inside the root. nullopt, with
    // errno set, when the path is the root itself (EINVAL) or the directory cannot be opened.
    struct Parent {
        FileDescriptor directory;
        std::string name;
    };
    static std::optional<Parent> openParentAt(int rootFd, std::string_view devicePath,
                                              bool createParents);

    // Makes `devicePath` and its missing parents inside the root (0755). True when it is a
    // directory afterwards; false, with errno set, otherwise (EEXIST when something else is
    // there).
    static bool createDirectoriesAt(int rootFd, std::string_view devicePath);
};
