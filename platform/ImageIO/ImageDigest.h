#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace imageio {

// A 128-bit digest (XXH3) of an encoded image's bytes: what the decoded-image cache is keyed
// by. Fast enough to take on every load (tens of GB/s), wide enough that two different files
// never meet by chance. Not a cryptographic hash; it only names cache entries. Compute it once
// per image and keep it (UIImage does). Value type; any thread.
class ImageDigest {
public:
    static ImageDigest of(std::span<const uint8_t> bytes);

    ImageDigest() = default;
    ImageDigest(uint64_t high, uint64_t low) : _high(high), _low(low) {}

    uint64_t high() const { return _high; }
    uint64_t low() const { return _low; }

    friend bool operator==(const ImageDigest&, const ImageDigest&) = default;

private:
    uint64_t _high = 0;
    uint64_t _low = 0;
};

} // namespace imageio
