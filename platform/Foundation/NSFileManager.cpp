#include <Foundation/DeviceRoot.h>
#include <Foundation/NSFileManager.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

OBJC_IMPLEMENT(NSFileManager)

namespace {

enum class Operation { Read, Write };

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

bool reportErrno(Ref<NSError>* error, int err, Operation op, const std::string& what,
                 const std::string& path) {
    report(error, cocoaCode(err, op), "“" + path + "” " + what + ": " + std::strerror(err));
    return false;
}

std::optional<std::string> resolveOrReport(const std::string& path, Operation op,
                                           Ref<NSError>* error) {
    std::optional<std::string> host = DeviceRoot::resolve(path);
    if (!host)
        report(error,
               op == Operation::Read ? NSFileReadInvalidFileNameError
                                     : NSFileWriteInvalidFileNameError,
               "“" + path + "” is not a path on the device");
    return host;
}

} // namespace

NSFileManager* NSFileManager::defaultManager() {
    static NSFileManager* const shared =
        Ref<NSFileManager>(NSFileManager::alloc()->init()).detach();
    return shared;
}

bool NSFileManager::fileExistsAtPath(const std::string& path) {
    return fileExistsAtPath_isDirectory(path, nullptr);
}

bool NSFileManager::fileExistsAtPath_isDirectory(const std::string& path, bool* isDirectory) {
    if (isDirectory) *isDirectory = false;
    std::optional<std::string> host = DeviceRoot::resolve(path);
    if (!host) return false;
    struct stat st;
    if (::stat(host->c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool NSFileManager::removeItemAtPath_error(const std::string& path, Ref<NSError>* error) {
    std::optional<std::string> host = resolveOrReport(path, Operation::Write, error);
    if (!host) return false;
    if (*host == DeviceRoot::root())
        return reportErrno(error, EPERM, Operation::Write, "couldn’t be removed", path);
    struct stat st;
    if (::lstat(host->c_str(), &st) != 0)
        return reportErrno(error, errno, Operation::Write, "couldn’t be removed", path);
    std::error_code ec;
    fs::remove_all(*host, ec);
    if (ec) return reportErrno(error, ec.value(), Operation::Write, "couldn’t be removed", path);
    return true;
}

bool NSFileManager::createDirectoryAtPath_withIntermediateDirectories_attributes_error(
    const std::string& path, bool createIntermediates, id, Ref<NSError>* error) {
    std::optional<std::string> host = resolveOrReport(path, Operation::Write, error);
    if (!host) return false;
    const std::string what = "couldn’t be created";
    if (createIntermediates) {
        std::error_code ec;
        fs::create_directories(*host, ec);
        if (ec) return reportErrno(error, ec.value(), Operation::Write, what, path);
        if (!fs::is_directory(*host, ec))
            return reportErrno(error, EEXIST, Operation::Write, what, path);
        return true;
    }
    if (::mkdir(host->c_str(), 0755) != 0)
        return reportErrno(error, errno, Operation::Write, what, path);
    return true;
}

std::optional<std::vector<std::string>>
NSFileManager::contentsOfDirectoryAtPath_error(const std::string& path, Ref<NSError>* error) {
    std::optional<std::string> host = resolveOrReport(path, Operation::Read, error);
    if (!host) return std::nullopt;
    std::error_code ec;
    fs::directory_iterator it(*host, ec);
    if (ec) {
        reportErrno(error, ec.value(), Operation::Read, "couldn’t be opened", path);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    if (ec) {
        reportErrno(error, ec.value(), Operation::Read, "couldn’t be read", path);
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}
