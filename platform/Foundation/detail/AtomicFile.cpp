/*
 * Replaces a file by writing a temporary file beside it, setting its mode and time, syncing it,
 * renaming it over the target and syncing the directory. The order matters: the bytes are on disk
 * before the name points at them, and the rename is durable only after the directory sync. Until
 * the rename succeeds, a scope guard unlinks the temporary file on each failed exit.
 */
#include <Foundation/detail/AtomicFile.h>
#include <Foundation/detail/FileDescriptor.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace foundation::detail {

namespace {

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Carries into the seconds so that tv_nsec stays in range: {5, 999999999} becomes {6, 0}.
timespec oneNanosecondAfter(timespec t) {
    if (++t.tv_nsec >= 1000000000L) {
        t.tv_nsec = 0;
        ++t.tv_sec;
    }
    return t;
}

} // namespace

std::string AtomicFile::directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool AtomicFile::syncDirectory(const std::string& path) {
    FileDescriptor dir = FileDescriptor::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (!dir) return false;
    return ::fsync(dir.get()) == 0;
}

bool AtomicFile::replace(const std::string& path, std::span<const uint8_t> bytes,
                         const Options& options) {
    const std::string directory = directoryOf(path);
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // An empty path, or one ending in a slash, names no file to replace.
    if (name.empty()) return false;

    std::string pattern =
        options.temporaryPath ? *options.temporaryPath : directory + "/." + name + ".tmp-XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    FileDescriptor fd =
        options.temporaryPath
            ? FileDescriptor::open(temp.data(), O_WRONLY | O_CREAT | O_TRUNC, options.mode)
            : FileDescriptor(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return false;

    // Every way out below removes the temporary file unless it was renamed into place.
    struct TempGuard {
        const char* path;
        bool armed = true;
        ~TempGuard() {
            if (armed) ::unlink(path);
        }
    } guard{temp.data()};

    if (!fd.writeAll(bytes)) return false;
    // mkostemp creates the file with mode 0600 and open is subject to the umask, so the requested
    // mode is set explicitly for both.
    if (::fchmod(fd.get(), options.mode) != 0) return false;
    if (options.modifiedAfter) {
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        timespec stamp =
            later(now, *options.modifiedAfter) ? now : oneNanosecondAfter(*options.modifiedAfter);
        const timespec times[2] = {now, stamp};
        if (::futimens(fd.get(), times) != 0) return false;
    }
    if (::fsync(fd.get()) != 0) return false;
    if (::rename(temp.data(), path.c_str()) != 0) return false;
    // The temporary name no longer exists, so the guard must not unlink whatever may take that
    // name next.
    guard.armed = false;

    if (options.written) {
        // Asked of the descriptor, not the path, so the identity is that of this file even if
        // another writer has replaced `path` since.
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return false;
        *options.written = identityOf(st);
    }
    if (!syncDirectory(directory)) return false;
    if (options.descriptor) *options.descriptor = std::move(fd);
    return true;
}

} // namespace foundation::detail
