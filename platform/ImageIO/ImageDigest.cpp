#include <ImageIO/ImageDigest.h>

#include <xxhash.h>

namespace imageio {

ImageDigest ImageDigest::of(std::span<const uint8_t> bytes) {
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    return ImageDigest(hash.high64, hash.low64);
}

} // namespace imageio
