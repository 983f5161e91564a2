#include <loader/Loader.h>

#include <Foundation/DeviceRoot.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSLog.h>
#include <Foundation/PropertyList.h>
#include <loader/InjectionFilter.h>
#include <loader/LibraryFileCheck.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kFilterSuffix = ".plist";

// Why the filter at `devicePath` cannot be read as one, before it is parsed: nullopt when it is
// a regular file inside the root.
std::optional<std::string> filterFileProblem(int root, const std::string& devicePath) {
    DeviceRoot::FileDescriptor fd = DeviceRoot::openAt(root, devicePath, O_PATH);
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0) return std::string(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return std::nullopt;
}

// The host path of the file open at `fd` (the kernel's name for it, free of symbolic links), when
// that path still leads to the same file; nullopt otherwise.
std::optional<std::string> sameFileAtRealPath(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return std::nullopt;
    std::string path(buffer, static_cast<size_t>(length));
    struct stat opened, atPath;
    if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &atPath) != 0) return std::nullopt;
    if (!S_ISREG(atPath.st_mode) || opened.st_dev != atPath.st_dev ||
        opened.st_ino != atPath.st_ino)
        return std::nullopt;
    return path;
}

} // namespace

std::vector<std::string> Loader::injectInto(const std::string& bundleIdentifier,
                                            const std::string& executableName) {
    std::vector<std::string> loaded;
    const std::string directory = kDirectory;
    DeviceRoot::FileDescriptor root = DeviceRoot::openRoot();
    if (!root) return loaded;
    // Sorted by byte order, which is the load order.
    auto names =
        NSFileManager::defaultManager()->contentsOfDirectoryAtPath_error(directory, nullptr);
    if (!names) return loaded;
    for (const std::string& name : *names) {
        if (name.size() <= kFilterSuffix.size() || !name.ends_with(kFilterSuffix)) continue;
        const std::string filterPath = directory + "/" + name;
        if (std::optional<std::string> problem = filterFileProblem(root.get(), filterPath)) {
            NSLog("Loader: cannot read the filter %@: %@", filterPath, *problem);
            continue;
        }
        auto plist = PropertyList::readFromFile(filterPath);
        if (!plist) {
            NSLog("Loader: cannot read the filter %@: not a readable property list", filterPath);
            continue;
        }
        if (!InjectionFilter::fromPropertyList(*plist).matches(bundleIdentifier, executableName))
            continue;

        const std::string libraryPath =
            directory + "/" + name.substr(0, name.size() - kFilterSuffix.size()) + ".dylib";
        // Opened inside the root, so a link cannot lead dlopen to a library outside; dlopen gets
        // this very file through /proc/self/fd. O_NONBLOCK: a FIFO must not block the open.
        DeviceRoot::FileDescriptor library =
            DeviceRoot::openAt(root.get(), libraryPath, O_RDONLY | O_NONBLOCK);
        if (!library) {
            NSLog("Loader: cannot load %@: %s", libraryPath, std::strerror(errno));
            continue;
        }
        if (std::optional<std::string> problem = LibraryFileCheck::problem(library.get())) {
            NSLog("Loader: cannot load %@: %@", libraryPath, *problem);
            continue;
        }
        // dlopen must see the library at its own directory, or its $ORIGIN run paths (which
        // find the platform's libraries) would point into /proc. So it gets the file's real host
        // path, which the kernel gives for the very file opened inside the root, and only while
        // that path still names this file.
        std::optional<std::string> hostPath = sameFileAtRealPath(library.get());
        if (!hostPath) {
            NSLog("Loader: cannot load %@: it changed while it was checked", libraryPath);
            continue;
        }
        // dlerror() is per thread and reset by each call; read it right after the failure.
        dlerror();
        if (!::dlopen(hostPath->c_str(), RTLD_NOW | RTLD_GLOBAL)) {
            const char* reason = dlerror();
            NSLog("Loader: cannot load %@: %s", libraryPath, reason ? reason : "unknown error");
            continue;
        }
        loaded.push_back(libraryPath);
    }
    return loaded;
}
