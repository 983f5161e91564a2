/*
 * Checks a device path as text, then either joins the result to a host directory or opens it below
 * a root descriptor with openat2. components() does the checking for both ways; openAt() passes
 * its result to openInRoot(), and the file, listing and parent functions build on openAt().
 * Nothing is cached: DEVICE_ROOT is read again at each call that needs it, while the functions
 * taking a descriptor work on the root the caller holds. Functions returning descriptors or
 * contents report the reason for a failure in errno; the text-only ones just return nullopt.
 */
#include <Foundation/DeviceRoot.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using foundation::FileDescriptor;

namespace {

std::string_view trimTrailingSlashes(std::string_view root) {
    // The size test keeps the last slash, so "///" becomes "/" and not an empty string.
    while (root.size() > 1 && root.back() == '/')
        root.remove_suffix(1);
    return root;
}

// The components of a device path after "." and ".." are applied; nullopt when the path is not
// absolute, holds a NUL or climbs above "/".
std::optional<std::vector<std::string_view>> components(std::string_view devicePath) {
    if (devicePath.empty() || devicePath.front() != '/') return std::nullopt;
    if (devicePath.find('\0') != std::string_view::npos) return std::nullopt;
    // The parts are views into `devicePath`, so they must not outlive the caller's characters.
    std::vector<std::string_view> parts;
    size_t pos = 0;
    // "/var//a/../b/" yields var, an empty part (skipped), a, ".." (which drops a) and b, leaving
    // {var, b}. "/" yields an empty list, which is a valid path and not an error.
    while (pos < devicePath.size()) {
        size_t end = devicePath.find('/', pos);
        if (end == std::string_view::npos) end = devicePath.size();
        std::string_view part = devicePath.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Climbing above the device's "/" would leave the root.
            if (parts.empty()) return std::nullopt;
            // This drops the previous name as text, before any link is looked up: "/a/link/../b"
            // means "/a/b" wherever the link points.
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    return parts;
}

std::string joined(const std::vector<std::string_view>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    // No components means the root itself; openat2 needs a name for it, as an empty path fails
    // with ENOENT.
    return out.empty() ? "." : out;
}

FileDescriptor openInRoot(int rootFd, const std::string& relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    // openat2, unlike open(2), fails with EINVAL for a nonzero mode when nothing is to be created.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        // With RESOLVE_IN_ROOT the kernel returns EAGAIN when a rename or mount elsewhere races
        // with a ".." lookup and it cannot prove the walk stayed inside; trying again is the
        // expected answer.
        fd = ::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    return FileDescriptor(static_cast<int>(fd));
}

} // namespace

std::optional<std::string> DeviceRoot::root() {
    const char* value = std::getenv(kEnvironmentVariable);
    if (!value || !*value) return std::nullopt;
    return std::string(trimTrailingSlashes(value));
}

std::optional<std::string> DeviceRoot::resolve(std::string_view devicePath) {
    const char* value = std::getenv(kEnvironmentVariable);
    if (!value || !*value) return std::nullopt;
    return resolveUnder(value, devicePath);
}

std::optional<std::string> DeviceRoot::resolveUnder(std::string_view root,
                                                    std::string_view devicePath) {
    if (root.empty() || root.find('\0') != std::string_view::npos) return std::nullopt;
    std::optional<std::vector<std::string_view>> parts = components(devicePath);
    if (!parts) return std::nullopt;
    root = trimTrailingSlashes(root);
    std::string out(root);
    for (std::string_view part : *parts) {
        // Only the root "/" already ends in a slash here: "/" with "/etc" gives "/etc", and
        // "/srv/dev" with "/etc" gives "/srv/dev/etc".
        if (out.empty() || out.back() != '/') out += '/';
        out += part;
    }
    return out;
}

std::optional<std::string> DeviceRoot::relativePath(std::string_view devicePath) {
    std::optional<std::vector<std::string_view>> parts = components(devicePath);
    if (!parts) return std::nullopt;
    return joined(*parts, parts->size());
}

FileDescriptor DeviceRoot::openRoot() {
    const char* value = std::getenv(kEnvironmentVariable);
    if (!value || !*value) {
        // getenv() sets no errno, so the reason is supplied here.
        errno = ENOENT;
        return FileDescriptor();
    }
    return openRootAt(value);
}

FileDescriptor DeviceRoot::openRootAt(const std::string& hostRoot) {
    // A NUL inside the string would cut c_str() short and open a different directory.
    if (hostRoot.empty() || hostRoot.find('\0') != std::string::npos) {
        errno = ENOENT;
        return FileDescriptor();
    }
    return FileDescriptor::open(hostRoot.c_str(), O_PATH | O_DIRECTORY);
}

FileDescriptor DeviceRoot::openAt(int rootFd, std::string_view devicePath, int flags, mode_t mode) {
    std::optional<std::string> relative = relativePath(devicePath);
    if (!relative) {
        errno = EINVAL;
        return FileDescriptor();
    }
    return openInRoot(rootFd, *relative, flags, mode);
}

FileDescriptor DeviceRoot::open(std::string_view devicePath, int flags, mode_t mode) {
    FileDescriptor root = openRoot();
    if (!root) return root;
    return openAt(root.get(), devicePath, flags, mode);
}

FileDescriptor DeviceRoot::openRegularAt(int rootFd, std::string_view devicePath, int flags,
                                         mode_t mode) {
    FileDescriptor fd = openAt(rootFd, devicePath, (flags & ~O_TRUNC) | O_NONBLOCK, mode);
    if (!fd) return fd;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return FileDescriptor();
    // The type is read from the open descriptor, not from the path, so replacing the name
    // meanwhile cannot change what was checked.
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return FileDescriptor();
    }
    // ftruncate() needs a descriptor open for writing, so O_RDONLY with O_TRUNC fails on a file
    // with content; an empty file skips the call.
    if ((flags & O_TRUNC) && st.st_size != 0 && ::ftruncate(fd.get(), 0) != 0)
        return FileDescriptor();
    return fd;
}

std::optional<std::vector<uint8_t>>
DeviceRoot::readRegularAt(int rootFd, std::string_view devicePath, size_t limit) {
    FileDescriptor fd = openRegularAt(rootFd, devicePath, O_RDONLY);
    if (!fd) return std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    // Testing the size first refuses a large file before any memory is taken for it.
    if (static_cast<uint64_t>(st.st_size) > limit) {
        errno = EFBIG;
        return std::nullopt;
    }
    // readAll() returns nullopt both for a failed read and for too many bytes, and only the first
    // sets errno; clearing it lets the two be told apart.
    errno = 0;
    std::optional<std::vector<uint8_t>> bytes = fd.readAll(limit, static_cast<size_t>(st.st_size));
    // It grew past the limit while it was read.
    if (!bytes && errno == 0) errno = EFBIG;
    return bytes;
}

std::optional<std::vector<std::string>>
DeviceRoot::contentsOfDirectoryAt(int rootFd, std::string_view devicePath) {
    FileDescriptor fd = openAt(rootFd, devicePath, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (!fd) return std::nullopt;
    DIR* dir = ::fdopendir(fd.get());
    // When fdopendir() fails, the descriptor still belongs to `fd`, which closes it.
    if (!dir) return std::nullopt;
    // The stream owns the descriptor from here.
    (void)fd.release();
    std::vector<std::string> names;
    // readdir() returns null both at the end and on an error; only errno distinguishes them, so it
    // must be 0 beforehand.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // Saved because closedir() may change errno.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        errno = readError;
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<DeviceRoot::Parent> DeviceRoot::openParentAt(int rootFd, std::string_view devicePath,
                                                           bool createParents) {
    std::optional<std::vector<std::string_view>> parts = components(devicePath);
    // "/" and "/a/.." both reduce to the root, which has no last component to name.
    if (!parts || parts->empty()) {
        errno = EINVAL;
        return std::nullopt;
    }
    // "/var/mobile/x" gives "/var/mobile"; "/x" gives "/.", which openAt() reduces to the root.
    const std::string directoryPath = "/" + joined(*parts, parts->size() - 1);
    if (createParents && !createDirectoriesAt(rootFd, directoryPath)) return std::nullopt;
    FileDescriptor directory = openAt(rootFd, directoryPath, O_RDONLY | O_DIRECTORY);
    if (!directory) return std::nullopt;
    // The last component is not looked up, so it may be missing or a symbolic link; callers must
    // deal with both.
    return Parent{std::move(directory), std::string(parts->back())};
}

bool DeviceRoot::createDirectoriesAt(int rootFd, std::string_view devicePath) {
    std::optional<std::vector<std::string_view>> parts = components(devicePath);
    if (!parts) {
        errno = EINVAL;
        return false;
    }
    // Each level is opened inside the root before the next is made in it, so a symbolic link on
    // the way resolves as the device sees it and nothing is made outside.
    FileDescriptor current = openInRoot(rootFd, ".", O_PATH | O_DIRECTORY, 0);
    for (size_t i = 0; current && i < parts->size(); ++i) {
        const std::string prefix = joined(*parts, i + 1);
        // The whole prefix ("var", then "var/mobile") is opened from `rootFd` each time. Opening
        // just the name from `current` would make `current` the root for link resolution, and an
        // absolute link would lead to the wrong place.
        FileDescriptor next = openInRoot(rootFd, prefix, O_PATH | O_DIRECTORY, 0);
        if (!next && errno == ENOENT) {
            const std::string name((*parts)[i]);
            // EEXIST is tolerated because another process may have made the directory since the
            // open above; the second open decides whether it is usable.
            if (::mkdirat(current.get(), name.c_str(), 0755) != 0 && errno != EEXIST) return false;
            next = openInRoot(rootFd, prefix, O_PATH | O_DIRECTORY, 0);
        }
        if (!next && errno == ENOTDIR) errno = EEXIST;
        current = std::move(next);
    }
    // For "/" the loop does not run, and the result tells whether the root itself could be opened.
    return static_cast<bool>(current);
}
