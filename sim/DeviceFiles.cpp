#include "DeviceFiles.h"

#include "RootPath.h"
#include "SimError.h"

#include <Foundation/AtomicFile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumsim {

namespace {

// Larger than any library or photo the stage holds, small enough to read in one piece.
constexpr size_t kMaxCopiedFile = size_t(1) << 30;

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw SimError("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

} // namespace

// _root is declared before _fd and so is initialised first; opening the descriptor depends on it.
DeviceFiles::DeviceFiles(const std::filesystem::path& root)
    : _root(absoluteRoot(root)), _fd(DeviceRoot::openRootAt(_root.string())) {
    if (!_fd) fail("open", _root, errno);
}

std::filesystem::path DeviceFiles::shownPath(const std::string& devicePath) const {
    return _root / std::filesystem::path(devicePath).relative_path();
}

// A missing parent ends the test before fstatat() is reached. A link whose target is gone still
// counts as existing, which keeps callers from treating its place as free.
bool DeviceFiles::exists(const std::string& devicePath) const {
    std::optional<DeviceRoot::Parent> parent =
        DeviceRoot::openParentAt(_fd.get(), devicePath, false);
    struct stat info {};
    return parent && ::fstatat(parent->directory.get(), parent->name.c_str(), &info,
                               AT_SYMLINK_NOFOLLOW) == 0;
}

void DeviceFiles::createDirectories(const std::string& devicePath) const {
    if (DeviceRoot::createDirectoriesAt(_fd.get(), devicePath)) return;
    // What exists is left as it is; a link that leads nowhere inside the root is not followed
    // out of it, nor replaced.
    if (errno == ENOENT)
        throw SimError("cannot create " + shownPath(devicePath).string() +
                       ": a symbolic link on the way leads nowhere inside the device root");
    fail("create", shownPath(devicePath), errno);
}

// For /usr/lib/a.dylib this makes /usr/lib and then opens it; the last component is not created.
// Callers thus get a directory to work in even on a fresh root.
DeviceRoot::Parent DeviceFiles::parentOf(const std::string& devicePath) const {
    createDirectories(std::filesystem::path(devicePath).parent_path().generic_string());
    std::optional<DeviceRoot::Parent> parent =
        DeviceRoot::openParentAt(_fd.get(), devicePath, false);
    if (!parent) fail("open", shownPath(devicePath).parent_path(), errno);
    return std::move(*parent);
}

void DeviceFiles::write(const std::string& devicePath, std::span<const uint8_t> bytes,
                        mode_t mode) const {
    const DeviceRoot::Parent parent = parentOf(devicePath);
    // A FIFO, directory or device there holds something a file would lose; AtomicFile refuses
    // them too, this only names the reason.
    struct stat existing {};
    if (::fstatat(parent.directory.get(), parent.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) fail("write", shownPath(devicePath), EISDIR);
        throw SimError("cannot write " + shownPath(devicePath).string() + ": not a regular file");
    }
    foundation::AtomicFile::Options options;
    options.mode = mode;
    if (!foundation::AtomicFile::replace(parent.directory.get(), parent.name, bytes, options))
        fail("write", shownPath(devicePath), errno);
}

void DeviceFiles::copy(const std::filesystem::path& source, const std::string& devicePath) const {
    // Non-blocking, so that a FIFO in the stage cannot hang the copy; refused below.
    DeviceRoot::FileDescriptor in =
        DeviceRoot::FileDescriptor::open(source.c_str(), O_RDONLY | O_NONBLOCK);
    if (!in) fail("read", source, errno);
    struct stat info {};
    // Asks about the open descriptor, not the path, so the type, size and mode belong to the very
    // file that is read below even if the name is changed meanwhile.
    if (::fstat(in.get(), &info) != 0) fail("read", source, errno);
    if (!S_ISREG(info.st_mode)) fail("read", source, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // Cleared so that a failed read can be told apart afterwards: an errno still at 0 means no
    // system call gave a reason, and the file is reported as too large.
    errno = 0;
    std::optional<std::vector<uint8_t>> bytes = in.readAll(kMaxCopiedFile, size_t(info.st_size));
    if (!bytes) fail("read", source, errno ? errno : EFBIG);
    // The mask strips the file type and keeps the permission bits: 0100755 becomes 0755.
    write(devicePath, *bytes, info.st_mode & 07777);
}

void DeviceFiles::link(const std::string& devicePath, const std::filesystem::path& target) const {
    const DeviceRoot::Parent parent = parentOf(devicePath);
    // symlinkat() refuses an existing name, so the old entry goes first; finding none is fine.
    // With flags 0 a directory is not removed, so one in this place makes the call fail.
    if (::unlinkat(parent.directory.get(), parent.name.c_str(), 0) != 0 && errno != ENOENT)
        fail("replace", shownPath(devicePath), errno);
    // The target is stored as text and not looked up, so it may be relative or name something that
    // does not exist yet.
    if (::symlinkat(target.c_str(), parent.directory.get(), parent.name.c_str()) != 0)
        fail("link", shownPath(devicePath), errno);
}

} // namespace lumsim
