// ImageDigestMemo: the digests of image files UIImage has read, remembered by where each file is
// and what state it was in, so that loading an unchanged file again finds its decoded pixels
// (ImageIO's DecodedImageCache is keyed by the digest) without hashing its bytes again.
//
// Why a remembered digest may stand for the bytes of a later read: a source is a device path
// and the stamp of the file read there (NSData::FileStamp: device, inode, size, modification
// and change time), taken by fstat before and after the read. It is the identity rule the
// preferences cache validates by: replacing a file gives a new inode, writing to one moves its
// change time, and the change time cannot be set by hand. That holds only if two writes can be
// told apart by time, and file times come from a clock that steps coarsely (a kernel tick, or
// a whole second on some file systems): a file rewritten in place with the same size within one
// step of a read would keep its stamp. The preferences cache's own writers avoid that by
// setting a later modification time; the writers of image files are anyone. So a source is
// taken only when settled (isSettled): its change time lies more than a step before its read
// began, and any write after that is bound to carry a later change time. A file changed within
// the last moment is hashed on each load until it settles.
//
// At most capacity() paths are remembered, one stamp each, the least recently used dropped
// first. Thread-safe: every member may be called from any thread (one mutex; hashing runs
// outside it).
#pragma once

#include <Foundation/NSData.h>
#include <ImageIO/ImageDigest.h>
#include <cache/LruCache.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>

namespace uikit {

class ImageDigestMemo {
public:
    static constexpr size_t kDefaultCapacity = 512;
    // How far a change time must lie before the read: for file systems that keep fractions of
    // a second, a kernel tick (10 ms at the slowest) and a fine file-time step, with room to
    // spare; for a change time on a whole second, file times that may be truncated to two
    // seconds, and the tick.
    static constexpr std::chrono::nanoseconds kFineStep = std::chrono::milliseconds(100);
    static constexpr std::chrono::nanoseconds kWholeSecondStep = std::chrono::seconds(3);

    // Where bytes were read from and the file's stamp when they were.
    struct Source {
        std::string path;
        NSData::FileStamp stamp;
    };

    // Remembers up to `capacity` paths (at least one).
    explicit ImageDigestMemo(size_t capacity);
    ImageDigestMemo(const ImageDigestMemo&) = delete;
    ImageDigestMemo& operator=(const ImageDigestMemo&) = delete;

    // The process-wide memo UIImage uses, of kDefaultCapacity.
    static ImageDigestMemo& shared();

    // Whether `stamp`, taken by a read that began at `readStarted` (CLOCK_REALTIME), may name
    // the bytes read: its change time lies more than kFineStep before it (kWholeSecondStep when
    // the change time has no fraction of a second). A change time after readStarted (a clock
    // set back) is never settled.
    static bool isSettled(const NSData::FileStamp& stamp, timespec readStarted);

    // The digest of `bytes`. With a source (which must be settled and describe where `bytes`
    // were read from): the digest remembered for that path and stamp, marked most recently used,
    // without reading `bytes`; otherwise `bytes` are hashed and the digest is remembered for the
    // path in place of any older stamp. Without a source: hashed, nothing remembered.
    imageio::ImageDigest digestOf(std::span<const uint8_t> bytes, const Source* source);

    // The digest remembered for `source` (which must be settled), marked most recently used
    // and counted as a hit; nullopt, counting nothing, when that path and stamp were never
    // hashed. For a caller that has not read the bytes and need not when the digest is known.
    std::optional<imageio::ImageDigest> find(const Source& source);

    // Forgets every path; counters are kept.
    void removeAll();

    size_t capacity() const { return _cache.budgetBytes(); }
    size_t count() const;
    // Digests found without hashing.
    uint64_t hits() const;
    // Digests computed from bytes, with a source or without.
    uint64_t hashes() const;

private:
    struct Remembered {
        NSData::FileStamp stamp;
        imageio::ImageDigest digest;
    };

    // Each path costs one: the budget is the capacity.
    cache::LruCache<std::string, Remembered> _cache;
    std::atomic<uint64_t> _hashes = 0;
};

} // namespace uikit
