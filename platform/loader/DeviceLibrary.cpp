#include <loader/DeviceLibrary.h>

#include <Foundation/DeviceRoot.h>
#include <loader/LibraryDependencies.h>
#include <loader/LibraryFileCheck.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <set>
#include <string_view>

namespace {

// Deeper chains of device libraries than this are not followed; the linker then reports what is
// still missing.
constexpr int kMaxDepth = 16;

std::string directoryOf(const std::string& devicePath) {
    const size_t slash = devicePath.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : devicePath.substr(0, slash);
}

// The device directory a run path entry names for a library in `directory`, when it is relative
// to the library ("$ORIGIN/../lib"); other entries are host paths, left to the linker.
std::optional<std::string> originRelative(const std::string& entry, const std::string& directory) {
    for (std::string_view token : {"$ORIGIN", "${ORIGIN}"})
        if (entry.starts_with(token) &&
            (entry.size() == token.size() || entry[token.size()] == '/'))
            return directory + "/" + entry.substr(token.size());
    return std::nullopt;
}

// `devicePath` with "." and ".." applied ("/usr/lib/x"); nullopt when it leaves the root.
std::optional<std::string> normalised(const std::string& devicePath) {
    std::optional<std::string> relative = DeviceRoot::relativePath(devicePath);
    if (!relative) return std::nullopt;
    return *relative == "." ? std::string("/") : "/" + *relative;
}

// Whether the linker already has a library known by `name` (a file name or a soname).
bool isLoaded(const std::string& name) {
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    // Only the reference just taken goes; the library stays.
    ::dlclose(handle);
    return true;
}

class Session {
public:
    explicit Session(int rootFd) : _rootFd(rootFd) {}

    std::optional<std::string> load(const std::string& devicePath, int depth) {
        DeviceRoot::FileDescriptor library =
            DeviceRoot::openAt(_rootFd, devicePath, O_RDONLY | O_NONBLOCK);
        if (!library) return std::string(std::strerror(errno));
        if (std::optional<std::string> problem = LibraryFileCheck::problem(library.get()))
            return problem;
        std::optional<LibraryDependencies> dependencies = LibraryDependencies::read(library.get());
        if (!dependencies) return "damaged: its dynamic section cannot be read";
        _loading.insert(normalised(devicePath).value_or(devicePath));
        if (std::optional<std::string> problem =
                loadDependencies(*dependencies, directoryOf(devicePath), depth))
            return problem;
        const std::string name = "/proc/self/fd/" + std::to_string(library.get());
        // dlerror() is per thread and reset by each call; read it right after the failure.
        dlerror();
        if (!::dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
            const char* reason = dlerror();
            return std::string(reason ? reason : "unknown error");
        }
        // The linker knows the library by `name` from now on: its number must never be reused.
        (void)library.release();
        return std::nullopt;
    }

private:
    // Loads each library `dependencies` needs that is not loaded yet and that one of its $ORIGIN
    // run paths finds in the device, in the order the linker would look.
    std::optional<std::string> loadDependencies(const LibraryDependencies& dependencies,
                                                const std::string& directory, int depth) {
        if (depth >= kMaxDepth) return std::nullopt;
        for (const std::string& needed : dependencies.needed) {
            // A name with a slash is a host path the linker opens as it is.
            if (needed.find('/') != std::string::npos || isLoaded(needed)) continue;
            for (const std::string& entry : dependencies.runPaths) {
                std::optional<std::string> folder = originRelative(entry, directory);
                if (!folder) continue;
                std::optional<std::string> candidate = normalised(*folder + "/" + needed);
                if (!candidate) continue;
                if (_loading.contains(*candidate)) break;
                if (!DeviceRoot::openAt(_rootFd, *candidate, O_PATH)) continue;
                if (std::optional<std::string> problem = load(*candidate, depth + 1))
                    return *candidate + ": " + *problem;
                break;
            }
        }
        return std::nullopt;
    }

    int _rootFd;
    // Device paths being loaded, so that libraries needing each other are not followed round.
    std::set<std::string> _loading;
};

} // namespace

std::optional<std::string> DeviceLibrary::load(int rootFd, const std::string& devicePath) {
    return Session(rootFd).load(devicePath, 0);
}
