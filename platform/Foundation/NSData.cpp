#include <Foundation/DeviceRoot.h>
#include <Foundation/NSData.h>
#include <Foundation/detail/AtomicFile.h>
#include <Foundation/detail/FileDescriptor.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using foundation::detail::AtomicFile;
using foundation::detail::FileDescriptor;

OBJC_IMPLEMENT(NSData)

Ref<NSData> NSData::data() {
    return NSData::alloc()->init();
}

const uint8_t* NSData::bytes() const {
    // An empty vector may have no storage at all; callers are promised a pointer.
    static const uint8_t kNoBytes = 0;
    return _buffer->empty() ? &kNoBytes : _buffer->data();
}

Ref<NSData> NSData::dataWithBuffer(std::vector<uint8_t> buffer) {
    Ref<NSData> data = NSData::alloc()->init();
    data->_buffer = std::make_shared<const std::vector<uint8_t>>(std::move(buffer));
    return data;
}

Ref<NSData> NSData::dataWithBytes_length(const void* bytes, size_t length) {
    if (length == 0) return data();
    if (!bytes) return nullptr;
    const auto* p = static_cast<const uint8_t*>(bytes);
    return dataWithBuffer(std::vector<uint8_t>(p, p + length));
}

Ref<NSData> NSData::dataWithData(NSData* other) {
    if (!other) return nullptr;
    Ref<NSData> data = NSData::alloc()->init();
    data->_buffer = other->_buffer;
    return data;
}

Ref<NSData> NSData::dataWithContentsOfFile(const std::string& path) {
    std::optional<std::string> hostPath = DeviceRoot::resolve(path);
    if (!hostPath) return nullptr;
    // O_NONBLOCK keeps a FIFO at the path from blocking the open; it is refused below anyway.
    FileDescriptor fd = FileDescriptor::open(hostPath->c_str(), O_RDONLY | O_NONBLOCK);
    if (!fd) return nullptr;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (static_cast<uint64_t>(st.st_size) > kMaxFileSize) return nullptr;
    std::optional<std::vector<uint8_t>> bytes =
        fd.readAll(kMaxFileSize, static_cast<size_t>(st.st_size));
    if (!bytes) return nullptr;
    return dataWithBuffer(std::move(*bytes));
}

bool NSData::isEqualToData(const NSData* other) const {
    return other && (other->_buffer == _buffer || *other->_buffer == *_buffer);
}

bool NSData::writeToFile_atomically(const std::string& path, bool atomically) const {
    std::optional<std::string> hostPath = DeviceRoot::resolve(path);
    // The device's "/" is a directory, and its parent lies outside the root.
    if (!hostPath || *hostPath == DeviceRoot::root()) return false;
    if (atomically) return AtomicFile::replace(*hostPath, span());
    FileDescriptor fd = FileDescriptor::open(hostPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!fd) return false;
    return fd.writeAll(span());
}

std::string NSData::description() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "<";
    const std::vector<uint8_t>& b = *_buffer;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i && i % 4 == 0) out += ' ';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 15];
    }
    out += '>';
    return out;
}
