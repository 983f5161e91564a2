#include "FrameStream.h"

#include "ScreenPatches.h"

#include <cstring>

namespace lumsim {

namespace {

// Appends `bytes` in base64 to `out`, written in place: frames pass through here many times a
// second.
void appendBase64(std::string& out, const std::vector<uint8_t>& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t at = out.size();
    out.resize(at + (bytes.size() + 2) / 3 * 4);
    char* text = out.data();
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3, at += 4) {
        const uint32_t n = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        text[at] = kAlphabet[n >> 18];
        text[at + 1] = kAlphabet[(n >> 12) & 63];
        text[at + 2] = kAlphabet[(n >> 6) & 63];
        text[at + 3] = kAlphabet[n & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t n = uint32_t(bytes[i]) << 16 | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        text[at] = kAlphabet[n >> 18];
        text[at + 1] = kAlphabet[(n >> 12) & 63];
        text[at + 2] = two ? kAlphabet[(n >> 6) & 63] : '=';
        text[at + 3] = '=';
    }
}

imageio::PixelRect unite(imageio::PixelRect a, imageio::PixelRect b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

} // namespace

FrameStream::FrameStream(HttpServer& server) : _server(server) {
    _encoder = std::thread([this] { encodeLoop(); });
}

FrameStream::~FrameStream() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _work.notify_all();
    }
    _encoder.join();
}

void FrameStream::publishFrame(imageio::PixelSize size, imageio::PixelRect changed,
                               imageio::PixelBuffer pixels) {
    std::lock_guard lock(_mutex);
    _queue.push_back({size, changed, std::move(pixels), std::nullopt});
    _work.notify_all();
}

void FrameStream::publishState(nlohmann::json state) {
    std::lock_guard lock(_mutex);
    if (state == _lastStateQueued) return;
    _lastStateQueued = state;
    _queue.push_back({{}, {}, std::nullopt, std::move(state)});
    _work.notify_all();
}

nlohmann::json FrameStream::state() const {
    std::lock_guard lock(_mutex);
    return _lastStateQueued;
}

std::optional<imageio::PixelBuffer> FrameStream::frame() const {
    std::lock_guard lock(_mutex);
    if (!_frame) return std::nullopt;
    std::optional<imageio::PixelBuffer> copy = imageio::PixelBuffer::allocate(_frame->size());
    if (copy) std::memcpy(copy->data(), _frame->data(), _frame->byteCount());
    return copy;
}

bool FrameStream::paste_locked(Item& item) {
    const imageio::PixelRect whole = imageio::PixelRect::of(item.size);
    if (!whole.contains(item.changed) || item.pixels->size() != item.changed.size()) return false;
    if (item.changed == whole) {
        _frame = std::make_shared<imageio::PixelBuffer>(std::move(*item.pixels));
        return true;
    }
    if (!_frame || _frame->size() != item.size) return false;
    return ScreenPatches::paste(_frame, *item.pixels, item.changed.x, item.changed.y);
}

HttpServer::StreamHandlers FrameStream::handlers() {
    HttpServer::StreamHandlers handlers;
    handlers.opened = [this](HttpServer::StreamId id) {
        std::lock_guard lock(_mutex);
        pump_locked(id, _clients[id]);
    };
    handlers.drained = [this](HttpServer::StreamId id) {
        std::lock_guard lock(_mutex);
        const auto client = _clients.find(id);
        if (client != _clients.end()) pump_locked(id, client->second);
    };
    handlers.closed = [this](HttpServer::StreamId id) {
        std::lock_guard lock(_mutex);
        _clients.erase(id);
    };
    return handlers;
}

void FrameStream::pump_locked(HttpServer::StreamId id, Client& client) {
    if (_server.backlog(id) > kMaxBacklog) return;
    if (_frameVersion != client.seenFrame) {
        if (client.seenFrame != 0 && _frameVersion == client.seenFrame + 1) {
            _server.send(id, _frameMessage, true);
            client.seenFrame = _frameVersion;
        } else if (_keyVersion == _frameVersion) {
            _server.send(id, _keyMessage, true);
            client.seenFrame = _keyVersion;
        } else {
            // The newest key frame comes when it is made; the state waits for it.
            _keyWanted = true;
            _work.notify_all();
            return;
        }
    }
    if (_stateVersion != client.seenState) {
        _server.send(id, _stateMessage);
        client.seenState = _stateVersion;
    }
}

void FrameStream::pumpAll_locked() {
    for (auto& [id, client] : _clients)
        pump_locked(id, client);
}

void FrameStream::encodeLoop() {
    std::unique_lock lock(_mutex);
    while (true) {
        _work.wait(lock, [&] {
            return _stopping || !_queue.empty() ||
                   (_keyWanted && _frame && _keyVersion != _frameVersion);
        });
        if (_stopping) return;
        if (!_queue.empty() && _queue.front().state) {
            Item item = std::move(_queue.front());
            _queue.pop_front();
            _stateMessage = stateMessage(*item.state);
            ++_stateVersion;
            pumpAll_locked();
            continue;
        }
        if (!_queue.empty()) {
            // Frames waiting one behind the other go as one: what changed in all of them.
            imageio::PixelRect changed;
            bool whole = false;
            while (!_queue.empty() && !_queue.front().state) {
                Item item = std::move(_queue.front());
                _queue.pop_front();
                const bool resized = !_frame || _frame->size() != item.size;
                if (!paste_locked(item)) continue;
                whole = whole || resized || item.changed == imageio::PixelRect::of(item.size);
                changed = unite(changed, item.changed);
            }
            if (changed.isEmpty()) continue;
            if (whole) changed = imageio::PixelRect::of(_frame->size());
            const std::shared_ptr<const imageio::PixelBuffer> frame = _frame;
            lock.unlock();
            std::string message = frameMessage(*frame, changed, whole);
            lock.lock();
            _frameMessage = std::move(message);
            ++_frameVersion;
            if (whole) {
                _keyMessage = _frameMessage;
                _keyVersion = _frameVersion;
            }
            pumpAll_locked();
            continue;
        }
        // A stream wants the whole screen.
        _keyWanted = false;
        const std::shared_ptr<const imageio::PixelBuffer> frame = _frame;
        const uint64_t version = _frameVersion;
        lock.unlock();
        std::string message = frameMessage(*frame, imageio::PixelRect::of(frame->size()), true);
        lock.lock();
        if (_keyVersion < version) {
            _keyVersion = version;
            _keyMessage = std::move(message);
        }
        pumpAll_locked();
    }
}

std::string FrameStream::frameMessage(const imageio::PixelBuffer& frame, imageio::PixelRect rect,
                                      bool key) {
    const std::vector<ScreenPatches::Patch> patches = ScreenPatches::encode(frame, rect);
    // Written out by hand rather than through a JSON value, which would copy each PNG's text
    // twice more: nothing here needs escaping.
    std::string event = "event: frame\ndata: {\"width\":" + std::to_string(frame.width()) +
                        ",\"height\":" + std::to_string(frame.height()) +
                        ",\"key\":" + (key ? "true" : "false") + ",\"patches\":[";
    size_t size = event.size() + 8;
    for (const ScreenPatches::Patch& patch : patches)
        size += 48 + (patch.png.size() + 2) / 3 * 4;
    event.reserve(size);
    for (const ScreenPatches::Patch& patch : patches) {
        if (&patch != patches.data()) event += ',';
        event += "{\"x\":" + std::to_string(patch.x) + ",\"y\":" + std::to_string(patch.y) +
                 ",\"png\":\"";
        appendBase64(event, patch.png);
        event += "\"}";
    }
    event += "]}\n\n";
    return event;
}

std::string FrameStream::stateMessage(const nlohmann::json& state) {
    return "event: state\ndata: " +
           state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
}

} // namespace lumsim
