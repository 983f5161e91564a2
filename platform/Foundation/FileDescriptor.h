// FileDescriptor: owns one POSIX file descriptor and closes it when it goes. Foundation's own,
// handed out by DeviceRoot; the simulator holds its descriptors in it too. Reads and writes retry
// after EINTR and short transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(FileDescriptor&& o) noexcept : _fd(std::exchange(o._fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& o) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    // open(2) with O_CLOEXEC added; an invalid descriptor (errno set) on failure.
    static FileDescriptor open(const char* path, int flags, int mode = 0);

    int get() const { return _fd; }
    explicit operator bool() const { return _fd >= 0; }
    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() { return std::exchange(_fd, -1); }
    // Closes the descriptor now (a pipe's end, so that the reader sees the end); none afterwards.
    void reset();

    // Everything from the current offset to end of file; nullopt on a read error or when there
    // is more than `limit`. `sizeHint` (the size fstat gave) sizes the first allocation.
    std::optional<std::vector<uint8_t>> readAll(size_t limit, size_t sizeHint = 0) const;
    // Reads from the current offset into `buffer` until it is full or end of file, leaving the
    // rest of it untouched; how many bytes were read, or nullopt on a read error.
    std::optional<size_t> readInto(std::span<uint8_t> buffer) const;
    // Fills `buffer` from `offset` of the file open at `fd` (pread; the file offset is left
    // alone); false on a read error or when the file ends first.
    static bool readExactlyAt(int fd, std::span<uint8_t> buffer, uint64_t offset);
    // False when any byte could not be written.
    bool writeAll(std::span<const uint8_t> bytes) const { return writeAll(_fd, bytes); }
    // writeAll() on a descriptor the caller keeps (a pipe or socket it borrows).
    static bool writeAll(int fd, std::span<const uint8_t> bytes);
    static bool writeAll(int fd, std::string_view text);

private:
    int _fd = -1;
};

} // namespace foundation
