#pragma once

#include <ImageIO/ImageDigest.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelRect.h>

#include <cache/LruCache.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace imageio {

// Decoded images kept for reuse, keyed by (digest of the encoded bytes, decoded pixel size of the
// whole image, the region of it that was decoded), within a fixed budget of pixel bytes: when an
// insertion would go over it, the least recently used entries are dropped until it fits. The budget
// bounds what the cache itself holds; a buffer handed out stays alive, outside the budget, for as
// long as its caller keeps it. Thread-safe: every member may be called from any thread (one mutex;
// decoding, and freeing what is dropped, run outside it).
class DecodedImageCache {
public:
    static constexpr size_t kDefaultBudgetBytes = 128 * 1024 * 1024;

    explicit DecodedImageCache(size_t budgetBytes);
    DecodedImageCache(const DecodedImageCache&) = delete;
    DecodedImageCache& operator=(const DecodedImageCache&) = delete;

    // The process-wide cache, with kDefaultBudgetBytes.
    static DecodedImageCache& shared();

    // The entry for (digest, decodedSize, region), marked most recently used, or nullptr.
    // `region` is the part of the decodedSize image that was decoded (ImageDecoder::
    // decodedRegion); an empty one stands for the whole image. Counts a hit or a miss.
    std::shared_ptr<const PixelBuffer> find(const ImageDigest& digest, PixelSize decodedSize,
                                            PixelRect region = {});

    // Whether find() would hit, without counting a hit or a miss or marking anything used.
    bool contains(const ImageDigest& digest, PixelSize decodedSize, PixelRect region = {}) const;

    // Stores `pixels` under (digest, decodedSize, region) and returns it; the defaults stand
    // for a whole image of pixels.size(). If that key is present already, the stored entry is
    // kept and returned instead. A buffer larger than the whole budget is returned but not kept.
    // Never exceeds the budget.
    std::shared_ptr<const PixelBuffer> insert(const ImageDigest& digest, PixelBuffer pixels,
                                              PixelSize decodedSize = {}, PixelRect region = {});

    // find() at ImageDecoder::decodedSize(header, requested) and decodedRegion(header,
    // requested, region); on a miss decodes `bytes` (whose digest is `digest` and header
    // `header`) and inserts the result. nullptr when the bytes do not decode. Two threads
    // missing the same key at once may both decode; one result is kept.
    std::shared_ptr<const PixelBuffer> findOrDecode(std::span<const uint8_t> bytes,
                                                    const ImageDigest& digest,
                                                    const ImageHeader& header, PixelSize requested,
                                                    PixelRect region = {});

    // Drops every entry; counters are kept.
    void removeAll();

    size_t budgetBytes() const { return _cache.budgetBytes(); }
    size_t usedBytes() const;
    size_t entryCount() const;
    uint64_t hits() const;
    uint64_t misses() const;

private:
    struct Key {
        ImageDigest digest;
        PixelSize size;
        PixelRect region; // always set: the whole image is {0, 0, size}
        friend bool operator==(const Key&, const Key&) = default;
    };
    static Key keyOf(const ImageDigest& digest, PixelSize size, PixelRect region);
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };

    cache::LruCache<Key, std::shared_ptr<const PixelBuffer>, KeyHash> _cache;
};

} // namespace imageio
