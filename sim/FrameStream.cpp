/*
 * Publishers append frames and states to one queue; the encoding thread takes them in order, puts
 * frames into _frame, encodes them with the lock released and keeps the latest message under a
 * version number. Each client remembers the versions it was sent, and pump_locked() compares them
 * to choose between the latest change, a key frame and waiting. Pumping follows each new message
 * and the server's opened and drained calls, with _mutex held throughout.
 */
#include "FrameStream.h"

#include "FrameTiles.h"
#include "ScreenPatches.h"

#include <cstring>

namespace lumsim {

namespace {} // namespace

FrameStream::FrameStream(HttpServer& server) : _server(server) {
    _encoder = std::thread([this] { encodeLoop(); });
}

FrameStream::~FrameStream() {
    {
        // Set under the lock, so the encoder cannot miss it between testing its wait condition and
        // falling asleep. The join comes after the lock is released, because the encoder needs it
        // to wake.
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

bool FrameStream::paste_locked(Item& item, FrameTiles::Grid& changed) {
    const imageio::PixelRect whole = imageio::PixelRect::of(item.size);
    if (!whole.contains(item.changed) || item.pixels->size() != item.changed.size()) return false;
    if (item.changed == whole) {
        _frame = std::make_shared<imageio::PixelBuffer>(std::move(*item.pixels));
        changed.markAll(whole);
        return true;
    }
    if (!_frame || _frame->size() != item.size) return false;
    // Compared before the paste, while _frame still holds the old pixels.
    changed.markDifferences(*_frame, *item.pixels, item.changed);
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
    // A stream skipped here keeps its old versions and is looked at again when it drains or
    // something new is made.
    if (_server.backlog(id) > kMaxBacklog) return;
    if (_frameVersion != client.seenFrame) {
        // With _frameVersion at 8, a stream at 7 takes the latest change; one at 6 has missed a
        // change and needs the whole screen, as does a new one at 0.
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
        // The queue's order is kept: a state goes out after the frames ahead of it are dealt with,
        // and the merging below stops at the next state.
        if (!_queue.empty() && _queue.front().state) {
            Item item = std::move(_queue.front());
            _queue.pop_front();
            _stateMessage = stateMessage(*item.state);
            ++_stateVersion;
            pumpAll_locked();
            continue;
        }
        if (!_queue.empty()) {
            // Frames waiting one behind the other go as one: the tiles that changed in any.
            const imageio::PixelSize size = _queue.front().size;
            FrameTiles::Grid changed(size);
            bool whole = false;
            while (!_queue.empty() && !_queue.front().state && _queue.front().size == size) {
                Item item = std::move(_queue.front());
                _queue.pop_front();
                const bool all = item.changed == imageio::PixelRect::of(size);
                if (paste_locked(item, changed)) whole = whole || all;
            }
            // Frames that were refused or changed no pixel raise no version, so the streams are
            // sent nothing for them.
            if (!_frame || _frame->size() != size || !changed.any()) continue;
            const std::shared_ptr<const imageio::PixelBuffer> frame = _frame;
            // Publishers can queue more during the encoding. The pixels hold still meanwhile,
            // since only this thread pastes into _frame.
            lock.unlock();
            std::string message = FrameTiles::message(*frame, changed, whole);
            lock.lock();
            if (message.empty()) continue;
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
        // The request was cleared before this point, so one made during the encoding sets it again
        // and is not lost.
        lock.unlock();
        FrameTiles::Grid all(frame->size());
        all.markAll(imageio::PixelRect::of(frame->size()));
        std::string message = FrameTiles::message(*frame, all, true);
        lock.lock();
        // _frameVersion is not raised here: streams already at `version` have this screen and are
        // not sent it again, while those behind can now take the key message.
        if (_keyVersion < version) {
            _keyVersion = version;
            _keyMessage = std::move(message);
        }
        pumpAll_locked();
    }
}

// Bytes that are not valid UTF-8 become U+FFFD; in its default mode dump() would throw, here on
// the encoding thread.
std::string FrameStream::stateMessage(const nlohmann::json& state) {
    return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace lumsim
