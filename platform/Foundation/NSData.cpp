#include <Foundation/AtomicFile.h>
#include <Foundation/DeviceRoot.h>
#include <Foundation/FileDescriptor.h>
#include <Foundation/NSData.h>
#include <Foundation/detail/FileIdentity.h>
#include <Foundation/detail/LargeBufferPool.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using foundation::AtomicFile;
using foundation::FileDescriptor;
using foundation::detail::identityOf;
using foundation::detail::LargeBufferPool;

OBJC_IMPLEMENT(NSData)

namespace {

// Empty data still promises a pointer; this one owns nothing.
std::shared_ptr<const uint8_t> noBytes() {
    static const uint8_t kNoBytes = 0;
    return std::shared_ptr<const uint8_t>(std::shared_ptr<const uint8_t>(), &kNoBytes);
}

} // namespace

NSData::NSData() : _bytes(noBytes()) {}

Ref<NSData> NSData::data() {
    return NSData::alloc()->init();
}

Ref<NSData> NSData::dataWithBuffer(std::vector<uint8_t> buffer) {
    Ref<NSData> data = NSData::alloc()->init();
    if (buffer.empty()) return data;
    auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(buffer));
    data->_length = owner->size();
    data->_bytes = std::shared_ptr<const uint8_t>(owner, owner->data());
    return data;
}

Ref<NSData> NSData::dataWithBytes_length(const void* bytes, size_t length) {
    if (length == 0) return data();
    if (!bytes) return nullptr;
    std::shared_ptr<uint8_t[]> copy = std::make_shared_for_overwrite<uint8_t[]>(length);
    std::memcpy(copy.get(), bytes, length);
    Ref<NSData> data = NSData::alloc()->init();
    data->_length = length;
    const uint8_t* start = copy.get();
    data->_bytes = std::shared_ptr<const uint8_t>(std::move(copy), start);
    return data;
}

Ref<NSData> NSData::dataWithData(NSData* other) {
    if (!other) return nullptr;
    Ref<NSData> data = NSData::alloc()->init();
    data->_bytes = other->_bytes;
    data->_length = other->_length;
    data->_fileStamp = other->_fileStamp;
    return data;
}

Ref<NSData> NSData::dataWithContentsOfFile(const std::string& path) {
    FileDescriptor root = DeviceRoot::openRoot();
    if (!root) return nullptr;
    FileDescriptor fd = DeviceRoot::openRegularAt(root.get(), path, O_RDONLY);
    if (!fd) return nullptr;
    struct stat before;
    if (::fstat(fd.get(), &before) != 0) return nullptr;
    if (static_cast<uint64_t>(before.st_size) > kMaxFileSize) return nullptr;
    const size_t expected = static_cast<size_t>(before.st_size);
    // Not zero-filled first: the read writes every byte that is kept, and filling 12 MB costs a
    // third of reading it. One byte more than fstat said, so that end of file is seen without
    // growing. Large files reuse the buffers of earlier ones (LargeBufferPool).
    std::shared_ptr<uint8_t[]> storage = LargeBufferPool::acquire(expected + 1);
    std::optional<size_t> got = fd.readInto({storage.get(), expected + 1});
    if (!got) return nullptr;
    if (*got > expected) {
        // The file grew after the fstat: read the rest as it comes. It changed, so no stamp.
        if (*got > kMaxFileSize) return nullptr;
        std::optional<std::vector<uint8_t>> rest = fd.readAll(kMaxFileSize - *got);
        if (!rest) return nullptr;
        std::vector<uint8_t> whole(storage.get(), storage.get() + *got);
        whole.insert(whole.end(), rest->begin(), rest->end());
        return dataWithBuffer(std::move(whole));
    }
    Ref<NSData> data = NSData::alloc()->init();
    if (*got > 0) {
        data->_length = *got;
        const uint8_t* start = storage.get();
        data->_bytes = std::shared_ptr<const uint8_t>(std::move(storage), start);
    }
    // A write that overlapped the read shows in the second fstat (size or times): the bytes may
    // then be a mix, and no stamp may vouch for them.
    struct stat after;
    if (::fstat(fd.get(), &after) == 0 && identityOf(after) == identityOf(before))
        data->_fileStamp = identityOf(before);
    return data;
}

bool NSData::isEqualToData(const NSData* other) const {
    return other && other->_length == _length &&
           (other->_bytes == _bytes || std::memcmp(other->bytes(), bytes(), _length) == 0);
}

bool NSData::writeToFile_atomically(const std::string& path, bool atomically) const {
    FileDescriptor root = DeviceRoot::openRoot();
    if (!root) return false;
    if (atomically) {
        // The device's "/" is a directory, and its parent lies outside the root.
        std::optional<DeviceRoot::Parent> parent =
            DeviceRoot::openParentAt(root.get(), path, false);
        if (!parent) return false;
        // What writers killed before their rename left here would stay for ever, and show
        // among the folder's files.
        AtomicFile::removeLeftovers(parent->directory.get(), std::nullopt);
        return AtomicFile::replace(parent->directory.get(), parent->name, span());
    }
    FileDescriptor fd =
        DeviceRoot::openRegularAt(root.get(), path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!fd) return false;
    // Regular files never answer EAGAIN; the flag only kept a FIFO from blocking the open.
    return fd.writeAll(span());
}

std::string NSData::description() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "<";
    const std::span<const uint8_t> b = span();
    for (size_t i = 0; i < b.size(); ++i) {
        if (i && i % 4 == 0) out += ' ';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 15];
    }
    out += '>';
    return out;
}
