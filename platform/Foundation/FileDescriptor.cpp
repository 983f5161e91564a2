/*
 * Transfers ownership of a descriptor and repeats read, pread and write calls until the request is
 * met, the input ends or an error occurs. A value of -1 marks an object that owns nothing, and
 * closing goes through reset(). A failed transfer is not undone: bytes already moved stay moved,
 * and the descriptor stays open.
 */
#include <Foundation/FileDescriptor.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace foundation {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& o) noexcept {
    // Without this test, assigning an object to itself would close its descriptor.
    if (this != &o) {
        reset();
        _fd = std::exchange(o._fd, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    reset();
}

void FileDescriptor::reset() {
    // `_fd` is cleared before the close, so a second reset() cannot close a number the system has
    // since given to another file.
    if (_fd >= 0) ::close(std::exchange(_fd, -1));
}

FileDescriptor FileDescriptor::open(const char* path, int flags, int mode) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

std::optional<std::vector<uint8_t>> FileDescriptor::readAll(size_t limit, size_t sizeHint) const {
    std::vector<uint8_t> out;
    // One byte more than expected, so that end of file is seen without growing.
    out.resize(std::min(limit, sizeHint) + 1);
    size_t used = 0;
    for (;;) {
        // Capping at `limit` + 1 leaves room for the one byte that proves an overrun. With no hint
        // and a limit of 100000 the sizes run 1, 16384, 32768, 65536, 100001.
        if (used == out.size()) out.resize(std::min(limit + 1, std::max<size_t>(used * 2, 16384)));
        ssize_t n = ::read(_fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
        if (used > limit) return std::nullopt;
    }
    out.resize(used);
    return out;
}

std::optional<size_t> FileDescriptor::readInto(std::span<uint8_t> buffer) const {
    size_t used = 0;
    while (used < buffer.size()) {
        ssize_t n = ::read(_fd, buffer.data() + used, buffer.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The count is lost here, though earlier reads may have filled part of `buffer` and
            // moved the offset.
            return std::nullopt;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    return used;
}

bool FileDescriptor::readExactlyAt(int fd, std::span<uint8_t> buffer, uint64_t offset) {
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before `buffer` was full, which counts as failure here, unlike
        // in readInto().
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool FileDescriptor::writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Nothing written and no error: the descriptor will take no more, so do not spin.
        if (n == 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool FileDescriptor::writeAll(int fd, std::string_view text) {
    return writeAll(fd, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

} // namespace foundation
