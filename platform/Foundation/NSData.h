// NSData: immutable bytes. Copies share one buffer (a std::shared_ptr to const bytes), so
// handing data on never copies it. Paths are device paths (through DeviceRoot). Any thread.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class NSData : public NSObject {
    OBJC_CLASS(NSData, NSObject)

    // dataWithContentsOfFile refuses larger files.
    static constexpr size_t kMaxFileSize = 256 * 1024 * 1024;

    // Empty data.
    static Ref<NSData> data();
    // The file's bytes; nil when the path is refused, the file is missing, unreadable, not a
    // regular file or above kMaxFileSize.
    static Ref<NSData> dataWithContentsOfFile(const std::string& path);
    // Shares `other`'s bytes; nil for nil.
    static Ref<NSData> dataWithData(NSData* other);
    // Copies `length` bytes from `bytes` (which may be nullptr when `length` is 0).
    static Ref<NSData> dataWithBytes_length(const void* bytes, size_t length);
    // Takes the buffer over without copying.
    static Ref<NSData> dataWithBuffer(std::vector<uint8_t> buffer);

    // Valid while this object or any holder of buffer() lives; never nullptr.
    const uint8_t* bytes() const;
    size_t length() const { return _buffer->size(); }
    std::span<const uint8_t> span() const { return {_buffer->data(), _buffer->size()}; }
    std::shared_ptr<const std::vector<uint8_t>> buffer() const { return _buffer; }
    bool isEqualToData(const NSData* other) const;

    // Writes the bytes to the file at a device path, replacing what is there. With `atomically`,
    // through a temporary file in the same directory that is fsynced and renamed into place, so
    // a reader in any process sees the old bytes or the new ones, never a mix; without, a plain
    // truncating write. Never creates directories. False when the path is refused or any step
    // fails (a failed atomic write leaves the old file as it was and no temporary file).
    bool writeToFile_atomically(const std::string& path, bool atomically) const;

    // "<0a0b0c0d 0e>", as the text form of property lists shows data.
    std::string description() const override;

private:
    std::shared_ptr<const std::vector<uint8_t>> _buffer =
        std::make_shared<const std::vector<uint8_t>>();
};
