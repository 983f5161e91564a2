// FramePixels: the pixels of the images one frame draws, made before it is painted, several at
// once.
//
// Decoding is most of a first frame that shows many photos (a list of previews, the picker's
// grid), and each decode is one thread's work. So the painter first finds what the frame will
// draw (ImagePainter::plan over the tree, with the culling of painting itself), hands the
// requests here, and paints from what comes back. fetchAll() makes them on the process's worker
// pool (as many threads as the machine has, the calling one among them), the largest images first,
// and returns when all are done: what it makes is what ImagePainter::fetch makes, through the same
// caches, so the frame is the same pixel for pixel. The pixels are held here until the frame is
// painted, so that a frame of more images than the caches keep does not decode any twice;
// fetchAll() takes no more than kMaxBytes of requests (the rest are made at paint time). Requests
// whose pixels are decoded already are left to painting, and so is a single one: a frame drawn
// again starts no work on the pool.
//
// Made and used on one thread, the frame's; every task it gives the pool has ended before
// fetchAll() returns.
#pragma once

#include <render/detail/ImagePainter.h>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace render::detail {

class FramePixels {
public:
    // As much as the ScaledImageCache keeps: the requests of any one screen fit many times.
    static constexpr size_t kMaxBytes = 64 * 1024 * 1024;

    // Makes the pixels of `requests` that are not held yet (duplicates once), in parallel.
    void fetchAll(const std::vector<ImagePainter::PixelRequest>& requests);

    // The pixels made for `request` (nullptr when they did not decode), or nullptr when the
    // request was not made here.
    const std::shared_ptr<const imageio::PixelBuffer>*
    find(const ImagePainter::PixelRequest& request) const;

    // How many requests are held.
    size_t count() const { return _count; }

private:
    using Made = std::pair<ImagePainter::PixelRequest, std::shared_ptr<const imageio::PixelBuffer>>;
    // By image: most images are drawn once, so a lookup compares one request or a few.
    std::unordered_map<const UIImage*, std::vector<Made>> _made;
    size_t _count = 0;
    size_t _bytes = 0;
};

} // namespace render::detail
