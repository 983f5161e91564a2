#include <render/detail/FramePixels.h>

#include <Foundation/WorkerPool.h>
#include <UIKit/UIImage.h>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace render::detail {

using imageio::PixelBuffer;
using Request = ImagePainter::PixelRequest;

namespace {

// What decoding an image costs, roughly: its stored pixels (a JPEG's entropy decoding reads all
// of them at any scale).
uint64_t costOf(const Request& request) {
    const imageio::PixelSize size = request.image->pixelSize();
    return uint64_t(std::max(size.width, 0)) * uint64_t(std::max(size.height, 0));
}

} // namespace

const std::shared_ptr<const PixelBuffer>* FramePixels::find(const Request& request) const {
    auto it = _made.find(request.image);
    if (it == _made.end()) return nullptr;
    for (const Made& made : it->second)
        if (made.first == request) return &made.second;
    return nullptr;
}

void FramePixels::fetchAll(const std::vector<Request>& requests) {
    std::vector<Request> todo;
    for (const Request& request : requests) {
        // What is decoded already takes a copy at most: painting does that, with no thread.
        if (!request.image || find(request) || request.isDecoded() ||
            std::find(todo.begin(), todo.end(), request) != todo.end())
            continue;
        if (_bytes + request.byteCount() > kMaxBytes) continue;
        _bytes += request.byteCount();
        todo.push_back(request);
    }
    // One alone is as quick painted.
    if (todo.size() < 2) return;
    // The largest first, so that no thread starts a long decode when the others are done.
    std::stable_sort(todo.begin(), todo.end(),
                     [](const Request& a, const Request& b) { return costOf(a) > costOf(b); });

    std::vector<std::shared_ptr<const PixelBuffer>> pixels(todo.size());
    // Set for each request whose fetch returned (a failure to decode included); each element is
    // written by one task and read after run() returns.
    std::vector<char> done(todo.size(), 0);
    foundation::WorkerPool::shared().run(todo.size(), [&](size_t i) {
        // A fetch that throws (memory exhausted) is left to paint time, on the frame's thread.
        try {
            pixels[i] = ImagePainter::fetch(todo[i]);
            done[i] = 1;
        } catch (const std::exception&) {
        }
    });
    for (size_t i = 0; i < todo.size(); ++i) {
        if (!done[i]) continue;
        _made[todo[i].image].emplace_back(todo[i], std::move(pixels[i]));
        ++_count;
    }
}

} // namespace render::detail
