// NSData: immutable bytes. Copies share one buffer (a std::shared_ptr to const bytes), so
// handing data on never copies it. Paths are device paths, opened inside the root through
// DeviceRoot (symbolic links resolve as on the device). Any thread.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class NSData : public NSObject {
    OBJC_CLASS(NSData, NSObject)

    // dataWithContentsOfFile refuses larger files.
    static constexpr size_t kMaxFileSize = 256 * 1024 * 1024;

    // Which file bytes were read from and what state it was in, as fstat gave it: device, inode,
    // size, and modification and change time to the nanosecond. Two equal stamps of one path are
    // taken to be the same bytes (the rule the preferences cache validates by); whoever relies
    // on that must also allow for file times too coarse to tell two quick writes apart. Value
    // type.
    struct FileStamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t mtimeSeconds = 0;
        int64_t mtimeNanoseconds = 0;
        int64_t ctimeSeconds = 0;
        int64_t ctimeNanoseconds = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    // Empty data.
    static Ref<NSData> data();
    // The file's bytes; nil when the path is refused, the file is missing, unreadable, not a
    // regular file or above kMaxFileSize. The result carries the file's stamp unless the file
    // changed while it was read.
    static Ref<NSData> dataWithContentsOfFile(const std::string& path);
    // Shares `other`'s bytes, and its file stamp; nil for nil.
    static Ref<NSData> dataWithData(NSData* other);
    // Copies `length` bytes from `bytes` (which may be nullptr when `length` is 0).
    static Ref<NSData> dataWithBytes_length(const void* bytes, size_t length);
    // Takes the buffer over without copying.
    static Ref<NSData> dataWithBuffer(std::vector<uint8_t> buffer);

    // Valid while this object or any holder of sharedBytes() lives; never nullptr.
    const uint8_t* bytes() const { return _bytes.get(); }
    size_t length() const { return _length; }
    std::span<const uint8_t> span() const { return {_bytes.get(), _length}; }
    // The bytes of length() (never nullptr), kept alive for as long as the pointer is held,
    // whatever happens to this object; data that shares its bytes gives an equal pointer.
    std::shared_ptr<const uint8_t> sharedBytes() const { return _bytes; }
    bool isEqualToData(const NSData* other) const;

    // The stamp of the file the bytes were read from by fstat before and after reading them;
    // nullopt for data not read from a file, and when the two differed (the bytes may then mix
    // two versions of the file).
    const std::optional<FileStamp>& fileStamp() const { return _fileStamp; }

    // Writes the bytes to the file at a device path, replacing what is there (a regular file
    // only: a directory, FIFO or device there fails the write). With `atomically`,
    // through a temporary file in the same directory that is fsynced and renamed into place, so
    // a reader in any process sees the old bytes or the new ones, never a mix; without, a plain
    // truncating write. Never creates directories. False when the path is refused or any step
    // fails (a failed atomic write leaves the old file as it was and no temporary file). An
    // atomic write first removes the temporary files that writers killed before their rename
    // left in the directory (AtomicFile::removeLeftovers).
    bool writeToFile_atomically(const std::string& path, bool atomically) const;

    // "<0a0b0c0d 0e>", as the text form of property lists shows data.
    std::string description() const override;

    NSData();

private:
    friend class NSFileHandle; // hands out what it reads, with the stamp it read it under

    std::shared_ptr<const uint8_t> _bytes;
    size_t _length = 0;
    std::optional<FileStamp> _fileStamp;
};
