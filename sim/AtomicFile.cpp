/*
 * Replaces a file by preparing the content under a temporary name in the target's directory and
 * renaming it into place. A guard object owns the temporary name: any exception on the way removes
 * that file, and commit() after the rename releases it. Errors from the system calls are turned
 * into SimError with the path and the reason.
 */
#include "AtomicFile.h"

#include "SimError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumsim {

namespace {

// For /a/b.plist in process 42 this gives /a/.b.plist.lumiora-42. Staying in the same directory
// matters because rename() does not work across file systems. The process id separates processes
// but not threads, so two writes to one target must not overlap within a process.
std::filesystem::path temporaryPathFor(const std::filesystem::path& target) {
    return target.parent_path() /
           ("." + target.filename().string() + ".lumiora-" + std::to_string(getpid()));
}

// Removes the temporary file on every way out unless the rename took it.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(std::filesystem::path path) : _path(std::move(path)) {}
    // A copied guard would remove the file a second time, possibly after the original had been
    // committed.
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    ~TemporaryFileGuard() {
        if (!_committed) {
            // The destructor can run while an exception is unwinding, where a second one would end
            // the process; hence the overload that does not throw.
            std::error_code ignored;
            std::filesystem::remove(_path, ignored);
        }
    }
    void commit() { _committed = true; }

private:
    std::filesystem::path _path;
    bool _committed = false;
};

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw SimError("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

// write() may take fewer bytes than asked: of 10 bytes it may accept 4, and the next round then
// offers the remaining 6. Empty input skips the loop and leaves an empty file.
void writeAll(int fd, const std::byte* data, size_t size, const std::filesystem::path& path) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        // A signal arrived before anything was written, so the same bytes are offered again.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) fail("write", path, errno);
        data += written;
        size -= size_t(written);
    }
}

void writeFile(const std::filesystem::path& target, std::span<const std::byte> bytes, mode_t mode) {
    std::filesystem::path temporary = temporaryPathFor(target);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) fail("create", temporary, errno);
    // Created only once open() has succeeded, since before that there is nothing of ours to
    // remove.
    TemporaryFileGuard guard(temporary);
    try {
        writeAll(fd, bytes.data(), bytes.size(), temporary);
        // open() applies the umask; the copy of an executable must stay executable.
        if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) fail("write", temporary, errno);
    } catch (...) {
        ::close(fd);
        // Passes the original error on; the guard then removes the temporary file as the stack
        // unwinds.
        throw;
    }
    // Outside the try block, so that a failing close() is not followed by a second one on the same
    // descriptor. Some file systems report write errors only here, so it is checked before the old
    // file is replaced.
    if (::close(fd) != 0) fail("write", temporary, errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail("replace", target, errno);
    guard.commit();
}

} // namespace

void AtomicFile::write(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    writeFile(path, bytes, 0644);
}

void AtomicFile::copy(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::filesystem::path temporary = temporaryPathFor(target);
    // Placed before the copy because a copy_file() that fails midway can leave a partial file
    // behind.
    TemporaryFileGuard guard(temporary);
    std::error_code error;
    std::filesystem::copy_file(source, temporary, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error)
        throw SimError("cannot copy " + source.string() + " to " + target.string() + ": " +
                       error.message());
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail("replace", target, errno);
    guard.commit();
}

} // namespace lumsim
