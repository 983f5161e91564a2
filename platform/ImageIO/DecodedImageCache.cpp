/*
 * Turns every request into one normalised key and leaves storage, eviction and counting to the
 * LruCache member. Lookups and insertions build their key through keyOf, so an empty region and
 * one spelled out as the whole image meet at the same entry. findOrDecode joins the two: it works
 * out the size and region a decode would give, looks there, and on a miss decodes and stores the
 * result under those same values.
 */
#include <ImageIO/DecodedImageCache.h>

#include <ImageIO/ImageDecoder.h>

#include <utility>

namespace imageio {

DecodedImageCache::DecodedImageCache(size_t budgetBytes) : _cache(budgetBytes) {}

DecodedImageCache& DecodedImageCache::shared() {
    // Built on the first call. The language makes that initialisation happen once even when
    // threads race for it.
    static DecodedImageCache cache(kDefaultBudgetBytes);
    return cache;
}

size_t DecodedImageCache::KeyHash::operator()(const Key& key) const {
    // The digest is already uniformly distributed; fold the size in.
    uint64_t h = key.digest.low() ^ (key.digest.high() * 0x9E3779B97F4A7C15ull);
    // Going through uint32_t first keeps a negative int from sign-extending over the other half of
    // the 64-bit word. Each pair gets its own multiplier, so equal numbers in size and region do
    // not cancel out.
    h ^= (uint64_t(uint32_t(key.size.width)) << 32 | uint32_t(key.size.height)) *
         0xC2B2AE3D27D4EB4Full;
    h ^= (uint64_t(uint32_t(key.region.x)) << 32 | uint32_t(key.region.y)) * 0x165667B19E3779F9ull;
    h ^= (uint64_t(uint32_t(key.region.width)) << 32 | uint32_t(key.region.height)) *
         0x27D4EB2F165667C5ull;
    // Multiplication carries only upwards, so the high bits are folded down to reach a table that
    // uses the low ones.
    return size_t(h ^ (h >> 29));
}

DecodedImageCache::Key DecodedImageCache::keyOf(const ImageDigest& digest, PixelSize size,
                                                PixelRect region) {
    // For a 6 x 4 image an empty region becomes {0, 0, 6, 4}.
    return {digest, size, region.isEmpty() ? PixelRect::of(size) : region};
}

std::shared_ptr<const PixelBuffer>
DecodedImageCache::find(const ImageDigest& digest, PixelSize decodedSize, PixelRect region) {
    return _cache.find(keyOf(digest, decodedSize, region)).value_or(nullptr);
}

bool DecodedImageCache::contains(const ImageDigest& digest, PixelSize decodedSize,
                                 PixelRect region) const {
    return _cache.contains(keyOf(digest, decodedSize, region));
}

std::shared_ptr<const PixelBuffer> DecodedImageCache::insert(const ImageDigest& digest,
                                                             PixelBuffer pixels,
                                                             PixelSize decodedSize,
                                                             PixelRect region) {
    // The key and the byte count are both taken before the buffer is moved from.
    const Key key = keyOf(digest, decodedSize.isPositive() ? decodedSize : pixels.size(), region);
    const size_t bytes = pixels.byteCount();
    return _cache.insert(key, std::make_shared<const PixelBuffer>(std::move(pixels)), bytes);
}

std::shared_ptr<const PixelBuffer>
DecodedImageCache::findOrDecode(std::span<const uint8_t> bytes, const ImageDigest& digest,
                                const ImageHeader& header, PixelSize requested, PixelRect region) {
    const PixelSize size = ImageDecoder::decodedSize(header, requested);
    const PixelRect decoded = ImageDecoder::decodedRegion(header, requested, region);
    if (auto hit = find(digest, size, decoded)) return hit;
    // Takes the caller's original request, while the key uses the size and region derived from it.
    auto pixels = ImageDecoder::decode(bytes, header, requested, region);
    if (!pixels) return nullptr;
    // Returns what insert returns, which is another thread's buffer if that one was stored first.
    return insert(digest, std::move(*pixels), size, decoded);
}

void DecodedImageCache::removeAll() {
    _cache.removeAll();
}

size_t DecodedImageCache::usedBytes() const {
    return _cache.usedBytes();
}

size_t DecodedImageCache::entryCount() const {
    return _cache.entryCount();
}

uint64_t DecodedImageCache::hits() const {
    return _cache.hits();
}

uint64_t DecodedImageCache::misses() const {
    return _cache.misses();
}

} // namespace imageio
