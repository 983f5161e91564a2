// ScaledImageCache: decoded images turned upright and resampled to the exact pixel size they are
// drawn at, kept so that drawing the same image at the same size again is a plain copy.
//
// A decode comes out of ImageIO at the nearest size its decoder can make (TurboJPEG scales by
// eighths), in the stored axes; the renderer needs it at the size of the rectangle it fills on
// screen, upright. This cache holds that last step. Entries are keyed by the decoded buffer they
// were made from and held only while that buffer lives (a weak reference): once the decoded-image
// cache lets go of it and nobody else holds it, its scaled copies are stale and are replaced on
// the next miss. Memory is bounded by a budget of pixel bytes, least recently used dropped first;
// a buffer handed out stays valid for as long as its holder keeps it.
//
// A copy is worth keeping for a picture drawn again, not for one drawn once (a screenshot, the
// first frame of a screen): findOrMakeIfSeen makes none the first time a copy is asked for, and
// the caller paints the source through resampledPattern instead, which shows the pixels the copy
// would hold (to within a level or two where Cairo samples a turned picture, or paints through a
// mask, on another path than a plain copy); from the second time on the copy is made and kept.
//
// Thread-safe: any thread (a mutex for the copies and one for the sightings; resampling, and
// freeing what is dropped, run outside them).
#pragma once

#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelRect.h>

#include <cache/LruCache.h>
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace render {

class ScaledImageCache {
public:
    static constexpr size_t kDefaultBudgetBytes = 64 * 1024 * 1024;

    // What part of a picture a source buffer holds and what part of it the output shows: the
    // buffer is `region` of a stored image of `stored` pixels, and the output covers the
    // rectangle (x, y, width, height) of that image once upright. A decode of only what is seen
    // comes with one; without, the buffer is the whole picture and the output shows all of it.
    struct Crop {
        imageio::PixelSize stored;
        imageio::PixelRect region;
        double x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Crop&, const Crop&) = default;
    };

    explicit ScaledImageCache(size_t budgetBytes);
    ScaledImageCache(const ScaledImageCache&) = delete;
    ScaledImageCache& operator=(const ScaledImageCache&) = delete;

    // The process-wide cache the renderer uses, with kDefaultBudgetBytes.
    static ScaledImageCache& shared();

    // `source` (stored axes, shown with EXIF `orientation` 1..8) upright at exactly `size`
    // pixels, from the cache or made now (bilinear, or Cairo's box-filtered downscale when
    // shrinking by more than half; edges padded, never faded). `source` itself when it already
    // is that (orientation 1 at `size`), without an entry. nullptr for a null source, a size that
    // is not positive or above imageio::kMaxPixelCount, or when memory is exhausted.
    // With a `crop`, the part of the picture it names, made from the part the source holds.
    std::shared_ptr<const imageio::PixelBuffer>
    findOrMake(const std::shared_ptr<const imageio::PixelBuffer>& source, int orientation,
               imageio::PixelSize size, const std::optional<Crop>& crop = std::nullopt);

    // findOrMake, but the first time a copy would be made nothing is made: nullptr, and the
    // request is remembered (of the last kSightings), so that the next one makes and keeps it.
    // Paint `source` through resampledPattern then. Also nullptr for what findOrMake refuses.
    static constexpr size_t kSightings = 256;
    std::shared_ptr<const imageio::PixelBuffer>
    findOrMakeIfSeen(const std::shared_ptr<const imageio::PixelBuffer>& source, int orientation,
                     imageio::PixelSize size, const std::optional<Crop>& crop = std::nullopt);

    // A new pattern (the caller destroys it) that shows `source` as resample() makes it from
    // the same arguments, its top-left pixel at (x, y) of the space it is painted in: painting
    // it over that rectangle (device pixels, identity matrix) gives what copying resample()'s
    // output there gives (see above for the rounding). It holds `source` for as long as Cairo keeps
    // it. Null for a null source or a size that is not positive.
    static cairo_pattern_t* resampledPattern(std::shared_ptr<const imageio::PixelBuffer> source,
                                             int orientation, imageio::PixelSize size,
                                             const std::optional<Crop>& crop, double x, double y);

    // Makes the upright resampled copy without the cache; nullopt as findOrMake fails.
    static std::optional<imageio::PixelBuffer>
    resample(const imageio::PixelBuffer& source, int orientation, imageio::PixelSize size,
             const std::optional<Crop>& crop = std::nullopt);

    void removeAll();
    size_t budgetBytes() const { return _copies.budgetBytes(); }
    size_t usedBytes() const;
    size_t entryCount() const;
    uint64_t hits() const;
    uint64_t misses() const;

private:
    // What a copy is made from and how. The source is named by address; the copy and the
    // sighting hold it weakly as well, since a freed buffer's address may be taken by a new one.
    struct Key {
        const imageio::PixelBuffer* sourceAddress;
        int orientation;
        imageio::PixelSize size;
        std::optional<Crop> crop;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Copy {
        std::weak_ptr<const imageio::PixelBuffer> source;
        std::shared_ptr<const imageio::PixelBuffer> pixels;
    };
    struct Sighting {
        Key key;
        std::weak_ptr<const imageio::PixelBuffer> source;
    };

    // findOrMake and findOrMakeIfSeen.
    std::shared_ptr<const imageio::PixelBuffer>
    findOrMake(const std::shared_ptr<const imageio::PixelBuffer>& source, int orientation,
               imageio::PixelSize size, const std::optional<Crop>& crop, bool onlyIfSeen);

    // Whether `key` made from `source` was asked for before, the sighting then forgotten;
    // otherwise it is remembered. Stale sightings go either way.
    bool seenBefore(const Key& key, const std::shared_ptr<const imageio::PixelBuffer>& source);

    cache::LruCache<Key, Copy, KeyHash> _copies;
    std::mutex _sightingsMutex;
    std::list<Sighting> _sightings; // copies asked for once and not made, most recent first
};

} // namespace render
