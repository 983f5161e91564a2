#include <Foundation/NSFileHandle.h>

#include <Foundation/DeviceRoot.h>
#include <Foundation/detail/FileIdentity.h>
#include <Foundation/detail/LargeBufferPool.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using foundation::detail::identityOf;
using foundation::detail::LargeBufferPool;

OBJC_IMPLEMENT(NSFileHandle)

NSFileHandle::NSFileHandle() = default;

NSFileHandle::~NSFileHandle() {
    if (_fd >= 0) ::close(_fd);
}

Ref<NSFileHandle> NSFileHandle::fileHandleForReadingAtPath(const std::string& path) {
    DeviceRoot::FileDescriptor root = DeviceRoot::openRoot();
    if (!root) return nullptr;
    // Opened inside the root, so a link resolves as on the device and never leads out; a FIFO
    // neither blocks the open nor is read.
    DeviceRoot::FileDescriptor fd = DeviceRoot::openRegularAt(root.get(), path, O_RDONLY);
    if (!fd) return nullptr;
    Ref<NSFileHandle> handle = NSFileHandle::alloc()->init();
    handle->_fd = fd.release(); // closed with the handle
    return handle;
}

Ref<NSData> NSFileHandle::readDataOfLength(size_t length) {
    std::lock_guard lock(_mutex);
    return readDataOfLength_locked(length);
}

Ref<NSData> NSFileHandle::readDataOfLength_locked(size_t length) {
    if (_fd < 0) return nullptr;
    if (length == 0) return NSData::data();
    struct stat before;
    // Taken before the first byte is read and compared with a second fstat afterwards, to tell
    // whether the file changed in between.
    if (::fstat(_fd, &before) != 0) return nullptr;
    std::shared_ptr<uint8_t[]> storage = LargeBufferPool::acquire(length);
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(_fd, storage.get() + got, length - got, off_t(_offset + got));
        if (n < 0 && errno == EINTR) continue;
        // A failed read returns before _offset moves, so the next call starts from the same place.
        if (n < 0) return nullptr;
        if (n == 0) break;
        got += size_t(n);
    }
    _offset += got;
    Ref<NSData> data = NSData::alloc()->init();
    if (got > 0) {
        data->_length = got;
        const uint8_t* start = storage.get();
        // This shares ownership of the pooled block while exposing a const byte pointer, so the
        // block lives as long as the data refers to it.
        data->_bytes = std::shared_ptr<const uint8_t>(std::move(storage), start);
    }
    struct stat after;
    if (::fstat(_fd, &after) == 0 && identityOf(after) == identityOf(before))
        data->_fileStamp = identityOf(before);
    return data;
}

Ref<NSData> NSFileHandle::readDataToEndOfFile() {
    std::lock_guard lock(_mutex);
    if (_fd < 0) return nullptr;
    struct stat info;
    if (::fstat(_fd, &info) != 0) return nullptr;
    const uint64_t size = uint64_t(info.st_size);
    // An offset at or past the end leaves 0 rather than wrapping: size 10 with offset 4 leaves 6,
    // with offset 12 leaves 0.
    const uint64_t remaining = size > _offset ? size - _offset : 0;
    if (remaining > NSData::kMaxFileSize) return nullptr;
    // One byte more than fstat said, so that a file that grew meanwhile is seen as too long or
    // changed rather than cut.
    Ref<NSData> data = readDataOfLength_locked(size_t(remaining) + 1);
    // With 6 bytes expected, 7 are asked for; getting 6 or fewer means the end was reached, and
    // getting 7 means the file grew.
    if (!data || data->length() <= remaining) return data;
    // It grew after the fstat: it changed, so no stamp; read the rest as it comes.
    std::vector<uint8_t> whole(data->bytes(), data->bytes() + data->length());
    constexpr size_t kChunk = size_t{1} << 20;
    for (;;) {
        Ref<NSData> more = readDataOfLength_locked(kChunk);
        if (!more) return nullptr;
        whole.insert(whole.end(), more->bytes(), more->bytes() + more->length());
        if (whole.size() > NSData::kMaxFileSize) return nullptr;
        // A short chunk means the reader met the end of the file, since it otherwise loops until
        // the chunk is full.
        if (more->length() < kChunk) break;
    }
    return NSData::dataWithBuffer(std::move(whole));
}

void NSFileHandle::seekToFileOffset(uint64_t offset) {
    std::lock_guard lock(_mutex);
    _offset = offset;
}

uint64_t NSFileHandle::offsetInFile() const {
    std::lock_guard lock(_mutex);
    return _offset;
}

void NSFileHandle::closeFile() {
    std::lock_guard lock(_mutex);
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}
