#include <UIKit/ImageDigestMemo.h>

#include <algorithm>

namespace uikit {

ImageDigestMemo::ImageDigestMemo(size_t capacity) : _capacity(std::max<size_t>(capacity, 1)) {}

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
    std::lock_guard lock(_mutex);
    auto found = _index.find(source.path);
    if (found == _index.end() || found->second->stamp != source.stamp) return std::nullopt;
    _lru.splice(_lru.begin(), _lru, found->second);
    ++_hits;
    return found->second->digest;
}

imageio::ImageDigest ImageDigestMemo::digestOf(std::span<const uint8_t> bytes,
                                               const Source* source) {
    if (source)
        if (std::optional<imageio::ImageDigest> known = find(*source)) return *known;
    const imageio::ImageDigest digest = imageio::ImageDigest::of(bytes);
    std::lock_guard lock(_mutex);
    ++_hashes;
    if (!source) return digest;
    auto found = _index.find(source->path);
    if (found != _index.end()) {
        // A newer stamp of the path replaces the old one, which can never be seen again.
        *found->second = {source->path, source->stamp, digest};
        _lru.splice(_lru.begin(), _lru, found->second);
        return digest;
    }
    _lru.push_front({source->path, source->stamp, digest});
    _index.emplace(source->path, _lru.begin());
    if (_lru.size() > _capacity) {
        _index.erase(_lru.back().path);
        _lru.pop_back();
    }
    return digest;
}

void ImageDigestMemo::removeAll() {
    std::lock_guard lock(_mutex);
    _index.clear();
    _lru.clear();
}

size_t ImageDigestMemo::count() const {
    std::lock_guard lock(_mutex);
    return _lru.size();
}

uint64_t ImageDigestMemo::hits() const {
    std::lock_guard lock(_mutex);
    return _hits;
}

uint64_t ImageDigestMemo::hashes() const {
    std::lock_guard lock(_mutex);
    return _hashes;
}

} // namespace uikit
