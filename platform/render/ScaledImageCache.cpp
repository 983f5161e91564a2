/*
 * Scales and turns decoded pixels with one Cairo pattern, which callers either paint directly or
 * get rendered into a buffer that is kept for later requests. Both public lookups meet in the
 * private findOrMake: it searches the copies, may ask seenBefore whether to go on, and then calls
 * resample, which paints resampledPattern into new memory. The geometry is thus worked out in one
 * place for both routes. The copies and the sightings are guarded separately, and the lock on the
 * sightings is released before the copies are touched.
 */
#include <render/ScaledImageCache.h>

#include <render/detail/CairoHandles.h>
#include <render/detail/ImagePlacement.h>

#include <algorithm>
#include <functional>

namespace render {

using imageio::PixelBuffer;
using imageio::PixelSize;

// The budget covers the copies; sightings are bounded by count. With a budget of 0 every copy made
// exceeds it and is handed back without being kept.
ScaledImageCache::ScaledImageCache(size_t budgetBytes) : _copies(budgetBytes) {}

size_t ScaledImageCache::KeyHash::operator()(const Key& key) const {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(key.sourceAddress)) * 0x9E3779B97F4A7C15ull;
    // Width fills the upper half and height the lower, so 2 x 1 and 1 x 2 give different words.
    h ^= (uint64_t(uint32_t(key.size.width)) << 32 | uint32_t(key.size.height)) *
         0xC2B2AE3D27D4EB4Full;
    h ^= uint64_t(key.orientation) * 0x165667B19E3779F9ull;
    // The crop's `stored` and `region` are left out: keys differing just there share a hash and
    // are told apart by operator==.
    if (key.crop)
        for (double part : {key.crop->x, key.crop->y, key.crop->width, key.crop->height})
            h = (h ^ std::hash<double>{}(part)) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
}

ScaledImageCache& ScaledImageCache::shared() {
    // Allocated and not deleted, so no destructor runs at exit while another thread may still be
    // drawing.
    static ScaledImageCache* cache = new ScaledImageCache(kDefaultBudgetBytes);
    return *cache;
}

cairo_pattern_t* ScaledImageCache::resampledPattern(std::shared_ptr<const PixelBuffer> source,
                                                    int orientation, PixelSize size,
                                                    const std::optional<Crop>& crop, double x,
                                                    double y) {
    if (!source || !source->size().isPositive() || !size.isPositive()) return nullptr;
    if (orientation < 1 || orientation > 8) orientation = 1;
    // Bound before the move below empties `source`; the surface then keeps the buffer alive.
    const PixelBuffer& pixels = *source;
    detail::SurfaceHandle surface = detail::surfaceSharing(std::move(source));
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;

    // Output pixels -> the shown rectangle of the upright picture -> stored pixels -> the
    // buffer's own pixels.
    const PixelSize stored = crop ? crop->stored : pixels.size();
    const PixelSize upright = detail::ImagePlacement::uprightSize(orientation, stored);
    const double shownWidth = crop ? crop->width : upright.width;
    const double shownHeight = crop ? crop->height : upright.height;
    cairo_matrix_t toStored = detail::ImagePlacement::uprightFromStored(orientation, stored);
    cairo_matrix_invert(&toStored);
    cairo_matrix_t toUpright;
    // Cairo applies the last call first: subtract (x, y), scale, then add the crop's origin. With
    // x = 10, a shown width of 400 drawn 100 wide and a crop at 30, device 60 becomes 50, then
    // 200, then 230.
    cairo_matrix_init_translate(&toUpright, crop ? crop->x : 0, crop ? crop->y : 0);
    cairo_matrix_scale(&toUpright, shownWidth / size.width, shownHeight / size.height);
    cairo_matrix_translate(&toUpright, -x, -y);
    cairo_matrix_t toBuffer;
    cairo_matrix_init_translate(&toBuffer, crop ? -crop->region.x : 0, crop ? -crop->region.y : 0);
    cairo_matrix_t patternMatrix, shownToStored;
    // cairo_matrix_multiply applies its first operand first. A pattern matrix maps painted space
    // to pattern space, so the chain runs from output to buffer.
    cairo_matrix_multiply(&shownToStored, &toUpright, &toStored);
    cairo_matrix_multiply(&patternMatrix, &shownToStored, &toBuffer);

    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface.get());
    cairo_pattern_set_matrix(pattern, &patternMatrix);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Bilinear sampling still reads every source pixel down to half size; below that Cairo's
    // box filter keeps fine detail from aliasing.
    const double shrink = std::min(size.width / shownWidth, size.height / shownHeight);
    cairo_pattern_set_filter(pattern, shrink < 0.5 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
    return pattern;
}

std::optional<PixelBuffer> ScaledImageCache::resample(const PixelBuffer& source, int orientation,
                                                      PixelSize size,
                                                      const std::optional<Crop>& crop) {
    if (!size.isWithinBudget() || !source.size().isPositive()) return std::nullopt;
    std::optional<PixelBuffer> target = PixelBuffer::allocate(size);
    if (!target) return std::nullopt;
    detail::SurfaceHandle targetSurface = detail::surfaceOver(*target);
    if (cairo_surface_status(targetSurface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    // The source is only read, and only during this call: a shared owner that owns nothing.
    detail::PatternHandle pattern(resampledPattern(
        std::shared_ptr<const PixelBuffer>(std::shared_ptr<const PixelBuffer>(), &source),
        orientation, size, crop, 0, 0));
    if (!pattern) return std::nullopt;
    detail::ContextHandle cr(cairo_create(targetSurface.get()));
    // SOURCE replaces the target's pixels, alpha included, instead of blending with what the new
    // memory held.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr.get(), pattern.get());
    cairo_paint(cr.get());
    const bool ok = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
    // The status is read before the context goes. Context and pattern are then released and the
    // surface finished, so Cairo is done with both buffers' memory before `target` is moved out.
    cr.reset();
    pattern.reset();
    cairo_surface_finish(targetSurface.get());
    if (!ok) return std::nullopt;
    return target;
}

bool ScaledImageCache::seenBefore(const Key& key,
                                  const std::shared_ptr<const PixelBuffer>& source) {
    std::lock_guard guard(_sightingsMutex);
    bool seen = false;
    for (auto it = _sightings.begin(); it != _sightings.end();) {
        // An equal key is not enough, since a new buffer may sit at a freed one's address; the
        // weak reference must still lead to this source.
        const bool same = it->key == key && it->source.lock() == source;
        seen = seen || same;
        // Either way it goes: seen now, or a stale sighting of a freed buffer.
        it = same || it->source.expired() ? _sightings.erase(it) : std::next(it);
    }
    if (!seen) {
        _sightings.push_front({key, source});
        if (_sightings.size() > kSightings) _sightings.pop_back();
    }
    return seen;
}

std::shared_ptr<const PixelBuffer>
ScaledImageCache::findOrMake(const std::shared_ptr<const PixelBuffer>& source, int orientation,
                             PixelSize size, const std::optional<Crop>& crop, bool onlyIfSeen) {
    if (!source || !size.isWithinBudget()) return nullptr;
    // Done before the key is built, so orientations 0 and 1 share one entry.
    if (orientation < 1 || orientation > 8) orientation = 1;
    if (orientation == 1 && source->size() == size && !crop) return source;
    const Key key{source.get(), orientation, size, crop};
    // Compared by owner, not through lock(): a shared_ptr made under the cache's lock could be
    // the last one left, and free a buffer there.
    const auto madeFromSource = [&](const Copy& copy) {
        // Neither ordered before the other means the same control block, which also works once the
        // source has expired.
        return !copy.source.owner_before(source) && !source.owner_before(copy.source);
    };
    // Looked up before the sightings, so a kept copy is returned even to a caller that would not
    // have one made.
    if (auto hit = _copies.find(key, madeFromSource)) return hit->pixels;
    if (onlyIfSeen && !seenBefore(key, source)) return nullptr;
    std::optional<PixelBuffer> made = resample(*source, orientation, size, crop);
    if (!made) return nullptr;
    auto pixels = std::make_shared<const PixelBuffer>(std::move(*made));
    const size_t bytes = pixels->byteCount();
    // A copy larger than the whole budget still reaches the caller, without pushing the others
    // out.
    if (bytes > _copies.budgetBytes()) return pixels;
    // Copies of freed sources can never be found again: they go before any live one does.
    _copies.removeIf([](const Key&, const Copy& copy) { return copy.source.expired(); });
    // In place of a copy of an earlier buffer at the same address, or of one another thread
    // made meanwhile.
    _copies.assign(key, {source, pixels}, bytes);
    return pixels;
}

std::shared_ptr<const PixelBuffer>
ScaledImageCache::findOrMake(const std::shared_ptr<const PixelBuffer>& source, int orientation,
                             PixelSize size, const std::optional<Crop>& crop) {
    return findOrMake(source, orientation, size, crop, false);
}

std::shared_ptr<const PixelBuffer>
ScaledImageCache::findOrMakeIfSeen(const std::shared_ptr<const PixelBuffer>& source,
                                   int orientation, PixelSize size,
                                   const std::optional<Crop>& crop) {
    return findOrMake(source, orientation, size, crop, true);
}

void ScaledImageCache::removeAll() {
    {
        // The two stores are emptied one after the other, not as one step. Buffers already handed
        // out stay valid through their shared owners.
        std::lock_guard guard(_sightingsMutex);
        _sightings.clear();
    }
    _copies.removeAll();
}

size_t ScaledImageCache::usedBytes() const {
    // This can include copies of freed sources, which are swept when the next copy is stored.
    return _copies.usedBytes();
}

size_t ScaledImageCache::entryCount() const {
    return _copies.entryCount();
}

// Requests refused, or answered with the source itself, return before the lookup and count neither
// here nor as misses.
uint64_t ScaledImageCache::hits() const {
    return _copies.hits();
}

uint64_t ScaledImageCache::misses() const {
    return _copies.misses();
}

} // namespace render
