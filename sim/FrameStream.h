#pragma once

#include "FrameTiles.h"
#include "HttpServer.h"

#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelRect.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lumsim {

// The screen and the panel's state, streamed to every open page over a WebSocket each: frames
// as binary messages of the tiles that changed (FrameTiles), the state as JSON text. Frames are
// published by
// whoever draws them and encoded on this stream's own thread, so drawing the next frame never
// waits for the last one's encoding; when frames come faster than they are encoded, the ones
// waiting are merged into one (what changed in all of them, from the newest). Each stream is
// sent every frame while it keeps up; one that falls behind (more than kMaxBacklog bytes not
// yet taken) or is new gets the whole screen once it has caught up. A state published after a
// frame reaches each stream after it. Thread-safe.
class FrameStream {
public:
    static constexpr size_t kMaxBacklog = size_t(4) << 20;

    explicit FrameStream(HttpServer& server);
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;
    // Stops the encoding thread; call before the server goes.
    ~FrameStream();

    // The screen, of `size`, now differs from the one published before within `changed`, which
    // now holds `pixels` (of the rectangle's size). The first frame, and the first after a
    // change of size, must be the whole screen; a part that does not fit is dropped.
    void publishFrame(imageio::PixelSize size, imageio::PixelRect changed,
                      imageio::PixelBuffer pixels);
    // The panel's state; a state equal to the last one sends nothing.
    void publishState(nlohmann::json state);

    // The newest state published, whether or not the streams have been sent it yet.
    nlohmann::json state() const;
    // A copy of the newest frame; nullopt before the first or when memory fails.
    std::optional<imageio::PixelBuffer> frame() const;

    // What the server calls for this stream's route.
    HttpServer::StreamHandlers handlers();

private:
    struct Item {
        imageio::PixelSize size;
        imageio::PixelRect changed;
        std::optional<imageio::PixelBuffer> pixels;
        std::optional<nlohmann::json> state;
    };
    struct Client {
        uint64_t seenFrame = 0;
        uint64_t seenState = 0;
    };

    void encodeLoop();
    // Sends a stream what it has not seen, as far as its backlog allows. Caller holds _mutex.
    void pump_locked(HttpServer::StreamId id, Client& client);
    void pumpAll_locked();
    // Puts a frame item over _frame, marking in `changed` the tiles it changed; false when it
    // does not fit there.
    bool paste_locked(Item& item, FrameTiles::Grid& changed);
    // The state as the page reads it: one JSON text message.
    static std::string stateMessage(const nlohmann::json& state);

    HttpServer& _server;
    mutable std::mutex _mutex;
    std::condition_variable _work;
    // All guarded by _mutex.
    std::deque<Item> _queue;
    bool _stopping = false;
    bool _keyWanted = false;
    std::map<HttpServer::StreamId, Client> _clients;
    // The screen as the streams are sent it; changed only by the encoding thread, with _mutex
    // held, so that thread reads it without.
    std::shared_ptr<const imageio::PixelBuffer> _frame;
    uint64_t _frameVersion = 0;
    std::string _frameMessage;
    uint64_t _keyVersion = 0;
    std::string _keyMessage;
    nlohmann::json _lastStateQueued = nlohmann::json::object();
    uint64_t _stateVersion = 0;
    std::string _stateMessage;
    std::thread _encoder;
};

} // namespace lumsim
