#include <UIKit/ImageDigestMemo.h>

#include <algorithm>

namespace uikit {

ImageDigestMemo::ImageDigestMemo(size_t capacity) : _cache(std::max<size_t>(capacity, 1)) {}

ImageDigestMemo& ImageDigestMemo::shared() {
    // Never destroyed: images may be loaded while other statics are torn down.
    static auto* memo = new ImageDigestMemo(kDefaultCapacity);
    return *memo;
}

bool ImageDigestMemo::isSettled(const NSData::FileStamp& stamp, timespec readStarted) {
    const std::chrono::nanoseconds step =
        stamp.ctimeNanoseconds != 0 ? kFineStep : kWholeSecondStep;
    // Far enough apart (or a change time far in the past) needs no nanoseconds, and keeps the
    // arithmetic below from overflowing.
    if (stamp.ctimeSeconds < int64_t(readStarted.tv_sec) - 60) return true;
    if (stamp.ctimeSeconds > int64_t(readStarted.tv_sec)) return false;
    const std::chrono::nanoseconds elapsed =
        std::chrono::seconds(int64_t(readStarted.tv_sec) - stamp.ctimeSeconds) +
        std::chrono::nanoseconds(int64_t(readStarted.tv_nsec) - stamp.ctimeNanoseconds);
    return elapsed > step;
}

std::optional<imageio::ImageDigest> ImageDigestMemo::find(const Source& source) {
    const auto known = _cache.find(source.path, [&](const Remembered& remembered) {
        return remembered.stamp == source.stamp;
    });
    if (!known) return std::nullopt;
    return known->digest;
}

imageio::ImageDigest ImageDigestMemo::digestOf(std::span<const uint8_t> bytes,
                                               const Source* source) {
    if (source)
        if (std::optional<imageio::ImageDigest> known = find(*source)) return *known;
    const imageio::ImageDigest digest = imageio::ImageDigest::of(bytes);
    ++_hashes;
    // A newer stamp of the path replaces the old one, which can never be seen again.
    if (source) _cache.assign(source->path, {source->stamp, digest}, 1);
    return digest;
}

void ImageDigestMemo::removeAll() {
    _cache.removeAll();
}

size_t ImageDigestMemo::count() const {
    return _cache.entryCount();
}

uint64_t ImageDigestMemo::hits() const {
    return _cache.hits();
}

uint64_t ImageDigestMemo::hashes() const {
    return _hashes;
}

} // namespace uikit
