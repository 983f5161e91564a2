/*
 * Looks up, lists, creates and removes files through descriptors opened under the device root, and
 * turns failures into Cocoa errors. Operations with an error out-parameter first pass
 * rootOrReport, then work from the descriptor it returns, or from the parent directory opened
 * under it, and hand errno to reportErrno. The reason for a failure travels in errno alone, so no
 * call that may change it belongs between the failing step and the report.
 */
#include <Foundation/DeviceRoot.h>
#include <Foundation/NSFileManager.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

OBJC_IMPLEMENT(NSFileManager)

namespace {

enum class Operation { Read, Write };

// The operation picks between codes for one errno: ENOENT becomes 260 for a read and 4 for a
// write. EEXIST, ENOSPC and EDQUOT give a write code for either.
int64_t cocoaCode(int err, Operation op) {
    const bool read = op == Operation::Read;
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return read ? NSFileReadNoSuchFileError : NSFileNoSuchFileError;
    case EACCES:
    case EPERM:
    case EROFS:
        return read ? NSFileReadNoPermissionError : NSFileWriteNoPermissionError;
    case EEXIST:
        return NSFileWriteFileExistsError;
    case ENOSPC:
    case EDQUOT:
        return NSFileWriteOutOfSpaceError;
    case ENAMETOOLONG:
        return read ? NSFileReadInvalidFileNameError : NSFileWriteInvalidFileNameError;
    default:
        return read ? NSFileReadUnknownError : NSFileWriteUnknownError;
    }
}

void report(Ref<NSError>* error, int64_t code, const std::string& what) {
    if (error)
        *error = NSError::errorWithDomain_code_localizedDescription(NSCocoaErrorDomain, code, what);
}

// The result is false in every case, so a failing caller can report and return in one statement.
bool reportErrno(Ref<NSError>* error, int err, Operation op, const std::string& what,
                 const std::string& path) {
    report(error, cocoaCode(err, op), "“" + path + "” " + what + ": " + std::strerror(err));
    return false;
}

// The root's descriptor and the path's text check, or nullopt with the error reported.
std::optional<DeviceRoot::FileDescriptor> rootOrReport(const std::string& path, Operation op,
                                                       Ref<NSError>* error) {
    DeviceRoot::FileDescriptor root;
    if (DeviceRoot::relativePath(path)) root = DeviceRoot::openRoot();
    if (!root) {
        report(error,
               op == Operation::Read ? NSFileReadInvalidFileNameError
                                     : NSFileWriteInvalidFileNameError,
               "“" + path + "” is not a path on the device");
        return std::nullopt;
    }
    return root;
}

// Removes `name` in `directory`, and everything in it when it is a directory (never following a
// symbolic link); errno is set when it returns false.
bool removeTree(int directory, const std::string& name) {
    // Trying unlink first needs no stat beforehand, and removes a symbolic link itself, not its
    // target. For a directory Linux answers EISDIR and POSIX names EPERM, so only those two go on
    // to the directory case.
    if (::unlinkat(directory, name.c_str(), 0) == 0) return true;
    if (errno != EISDIR && errno != EPERM) return false;
    // If the name has become a symbolic link since the unlink, O_NOFOLLOW makes the open fail, so
    // the removal never descends into the link's target.
    int raw = ::openat(directory, name.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (raw < 0) return false;
    // On success the stream owns raw and closedir closes it; only the failure branch closes it by
    // hand.
    DIR* dir = ::fdopendir(raw);
    if (!dir) {
        ::close(raw);
        return false;
    }
    std::vector<std::string> names;
    // The names are collected before anything is removed, since POSIX leaves open what readdir
    // returns for entries that change during the scan.
    while (dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..") names.push_back(child);
    }
    // One child that fails does not stop the others from being removed. ENOENT counts as done,
    // because the child is already gone.
    bool ok = true;
    for (const std::string& child : names)
        if (!removeTree(::dirfd(dir), child) && errno != ENOENT) ok = false;
    // closedir may overwrite errno, which the caller reads for its report.
    const int saved = errno;
    ::closedir(dir);
    if (!ok) {
        errno = saved;
        return false;
    }
    // This succeeds only on an empty directory: an entry added after the listing makes it fail, on
    // Linux with ENOTEMPTY, which cocoaCode reports as NSFileWriteUnknownError.
    return ::unlinkat(directory, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

NSFileManager* NSFileManager::defaultManager() {
    // Initialised once even when threads race here; a raw pointer has no destructor, so nothing
    // releases the manager at exit.
    static NSFileManager* const shared =
        Ref<NSFileManager>(NSFileManager::alloc()->init()).detach();
    return shared;
}

bool NSFileManager::fileExistsAtPath(const std::string& path) {
    return fileExistsAtPath_isDirectory(path, nullptr);
}

bool NSFileManager::fileExistsAtPath_isDirectory(const std::string& path, bool* isDirectory) {
    if (isDirectory) *isDirectory = false;
    // O_PATH needs no read permission on the file itself, so an unreadable file still counts as
    // existing.
    DeviceRoot::FileDescriptor fd = DeviceRoot::open(path, O_PATH);
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool NSFileManager::removeItemAtPath_error(const std::string& path, Ref<NSError>* error) {
    std::optional<DeviceRoot::FileDescriptor> root = rootOrReport(path, Operation::Write, error);
    // rootOrReport has already filled in the error.
    if (!root) return false;
    const std::string what = "couldn’t be removed";
    std::optional<DeviceRoot::Parent> parent = DeviceRoot::openParentAt(root->get(), path, false);
    // The device's "/" itself is not removed.
    if (!parent)
        return reportErrno(error, errno == EINVAL ? EPERM : errno, Operation::Write, what, path);
    if (!removeTree(parent->directory.get(), parent->name))
        return reportErrno(error, errno, Operation::Write, what, path);
    return true;
}

bool NSFileManager::createDirectoryAtPath_withIntermediateDirectories_attributes_error(
    const std::string& path, bool createIntermediates, id, Ref<NSError>* error) {
    std::optional<DeviceRoot::FileDescriptor> root = rootOrReport(path, Operation::Write, error);
    if (!root) return false;
    const std::string what = "couldn’t be created";
    if (createIntermediates) {
        if (!DeviceRoot::createDirectoriesAt(root->get(), path))
            return reportErrno(error, errno, Operation::Write, what, path);
        return true;
    }
    std::optional<DeviceRoot::Parent> parent = DeviceRoot::openParentAt(root->get(), path, false);
    // For "/" the answer is EEXIST, where removal gives EPERM: the directory is already there, so
    // the caller gets NSFileWriteFileExistsError.
    if (!parent)
        return reportErrno(error, errno == EINVAL ? EEXIST : errno, Operation::Write, what, path);
    // The mode is 0755 less the process's umask, whatever attributes the caller passes.
    if (::mkdirat(parent->directory.get(), parent->name.c_str(), 0755) != 0)
        return reportErrno(error, errno, Operation::Write, what, path);
    return true;
}

std::optional<std::vector<std::string>>
NSFileManager::contentsOfDirectoryAtPath_error(const std::string& path, Ref<NSError>* error) {
    std::optional<DeviceRoot::FileDescriptor> root = rootOrReport(path, Operation::Read, error);
    if (!root) return std::nullopt;
    std::optional<std::vector<std::string>> names =
        DeviceRoot::contentsOfDirectoryAt(root->get(), path);
    if (!names) reportErrno(error, errno, Operation::Read, "couldn’t be opened", path);
    return names;
}
