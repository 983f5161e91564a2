#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumsim {

// The framing of WebSocket messages (RFC 6455) that a server needs: frames it sends (never
// masked, never fragmented), frames a client sends (always masked), and the handshake's accept
// key. Pure functions; any thread.
class WebSocketFrames {
public:
    WebSocketFrames() = delete;

    enum Opcode : uint8_t {
        kContinuation = 0x0,
        kText = 0x1,
        kBinary = 0x2,
        kClose = 0x8,
        kPing = 0x9,
        kPong = 0xA,
    };

    // One whole frame as a server sends it.
    static std::string frame(Opcode opcode, std::string_view payload);
    // The bytes that come before a payload of `size` bytes in such a frame.
    static std::string head(Opcode opcode, uint64_t size);

    struct ClientFrame {
        enum class Status {
            // The frame is not all there yet; nothing consumed.
            Incomplete,
            Whole,
            // Not masked, a reserved bit or opcode, a control frame over 125 bytes: the
            // connection must be closed.
            Malformed,
            // A payload above the limit the caller gave.
            TooLarge,
        };
        Status status = Status::Incomplete;
        bool final = false;
        uint8_t opcode = 0;
        std::string payload;
        // Bytes of the input the frame took (Whole only).
        size_t consumed = 0;
    };
    // The first frame at the start of `bytes`, unmasked.
    static ClientFrame parseClientFrame(std::string_view bytes, size_t maxPayload);

    // Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
    static std::string acceptKey(std::string_view clientKey);
};

} // namespace lumsim
