#include <ImageIO/DecodedImageCache.h>

#include <ImageIO/ImageDecoder.h>

#include <utility>

namespace imageio {

DecodedImageCache::DecodedImageCache(size_t budgetBytes) : _budgetBytes(budgetBytes) {}

DecodedImageCache& DecodedImageCache::shared() {
    static DecodedImageCache cache(kDefaultBudgetBytes);
    return cache;
}

size_t DecodedImageCache::KeyHash::operator()(const Key& key) const {
    // The digest is already uniformly distributed; fold the size in.
    uint64_t h = key.digest.low() ^ (key.digest.high() * 0x9E3779B97F4A7C15ull);
    h ^= (uint64_t(uint32_t(key.size.width)) << 32 | uint32_t(key.size.height)) *
         0xC2B2AE3D27D4EB4Full;
    h ^= (uint64_t(uint32_t(key.region.x)) << 32 | uint32_t(key.region.y)) * 0x165667B19E3779F9ull;
    h ^= (uint64_t(uint32_t(key.region.width)) << 32 | uint32_t(key.region.height)) *
         0x27D4EB2F165667C5ull;
    return size_t(h ^ (h >> 29));
}

DecodedImageCache::Key DecodedImageCache::keyOf(const ImageDigest& digest, PixelSize size,
                                                PixelRect region) {
    return {digest, size, region.isEmpty() ? PixelRect::of(size) : region};
}

std::shared_ptr<const PixelBuffer> DecodedImageCache::find(const ImageDigest& digest,
                                                           PixelSize decodedSize,
                                                           PixelRect region) {
    const Key key = keyOf(digest, decodedSize, region);
    std::lock_guard lock(_mutex);
    auto it = _index.find(key);
    if (it == _index.end()) {
        ++_misses;
        return nullptr;
    }
    ++_hits;
    _lru.splice(_lru.begin(), _lru, it->second);
    return it->second->pixels;
}

bool DecodedImageCache::contains(const ImageDigest& digest, PixelSize decodedSize,
                                 PixelRect region) const {
    const Key key = keyOf(digest, decodedSize, region);
    std::lock_guard lock(_mutex);
    return _index.count(key) != 0;
}

void DecodedImageCache::evictToFit_locked(size_t incoming, std::list<Entry>& evicted) {
    while (!_lru.empty() && _usedBytes + incoming > _budgetBytes) {
        auto last = std::prev(_lru.end());
        _usedBytes -= last->pixels->byteCount();
        _index.erase(last->key);
        evicted.splice(evicted.begin(), _lru, last);
    }
}

std::shared_ptr<const PixelBuffer> DecodedImageCache::insert(const ImageDigest& digest,
                                                             PixelBuffer pixels,
                                                             PixelSize decodedSize,
                                                             PixelRect region) {
    const Key key = keyOf(digest, decodedSize.isPositive() ? decodedSize : pixels.size(), region);
    const size_t bytes = pixels.byteCount();
    auto shared = std::make_shared<const PixelBuffer>(std::move(pixels));
    // Evicted buffers are released after the lock is let go: freeing a photo takes a while.
    std::list<Entry> evicted;
    std::lock_guard lock(_mutex);
    if (auto it = _index.find(key); it != _index.end()) {
        _lru.splice(_lru.begin(), _lru, it->second);
        return it->second->pixels;
    }
    if (bytes > _budgetBytes) return shared;
    evictToFit_locked(bytes, evicted);
    _lru.push_front(Entry{key, shared});
    _index.emplace(key, _lru.begin());
    _usedBytes += bytes;
    return shared;
}

std::shared_ptr<const PixelBuffer> DecodedImageCache::findOrDecode(std::span<const uint8_t> bytes,
                                                                   const ImageDigest& digest,
                                                                   const ImageHeader& header,
                                                                   PixelSize requested,
                                                                   PixelRect region) {
    const PixelSize size = ImageDecoder::decodedSize(header, requested);
    const PixelRect decoded = ImageDecoder::decodedRegion(header, requested, region);
    if (auto hit = find(digest, size, decoded)) return hit;
    auto pixels = ImageDecoder::decode(bytes, header, requested, region);
    if (!pixels) return nullptr;
    return insert(digest, std::move(*pixels), size, decoded);
}

void DecodedImageCache::removeAll() {
    std::list<Entry> evicted;
    std::lock_guard lock(_mutex);
    evicted.swap(_lru);
    _index.clear();
    _usedBytes = 0;
}

size_t DecodedImageCache::usedBytes() const {
    std::lock_guard lock(_mutex);
    return _usedBytes;
}

size_t DecodedImageCache::entryCount() const {
    std::lock_guard lock(_mutex);
    return _lru.size();
}

uint64_t DecodedImageCache::hits() const {
    std::lock_guard lock(_mutex);
    return _hits;
}

uint64_t DecodedImageCache::misses() const {
    std::lock_guard lock(_mutex);
    return _misses;
}

} // namespace imageio
