#include <ImageIO/ImageDigest.h>

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// Picks the widest vector unit at run time (AVX-512, AVX2, SSE2): several times faster than
// the plain SSE2 build on big buffers, which matters since every cache lookup hashes the file.
#include <xxh_x86dispatch.h>
#endif

namespace imageio {

ImageDigest ImageDigest::of(std::span<const uint8_t> bytes) {
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    return ImageDigest(hash.high64, hash.low64);
}

} // namespace imageio
