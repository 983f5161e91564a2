/*
 * Builds the frames a server sends and decodes the ones a client sends, keeping no state between
 * calls. A sent frame is a header followed by the payload unchanged; a received one is read from
 * the start of the given bytes and unmasked into its own string. Holding the buffer and dropping
 * consumed bytes is left to the caller.
 */
#include "WebSocketFrames.h"

#include <openssl/evp.h>

namespace lumsim {

std::string WebSocketFrames::head(Opcode opcode, uint64_t size) {
    std::string out;
    out += char(0x80 | opcode);
    if (size < 126) {
        out += char(size);
    } else if (size <= 0xFFFF) {
        // 126 announces a two-byte length, high byte first: a size of 300 (0x012C) becomes 126, 1,
        // 44.
        out += char(126);
        out += char(size >> 8);
        out += char(size & 0xFF);
    } else {
        out += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char((size >> shift) & 0xFF);
    }
    return out;
}

std::string WebSocketFrames::frame(Opcode opcode, std::string_view payload) {
    std::string out = head(opcode, payload.size());
    out += payload;
    return out;
}

WebSocketFrames::ClientFrame WebSocketFrames::parseClientFrame(std::string_view bytes,
                                                               size_t maxPayload) {
    // Status starts as Incomplete and consumed as 0, so the early returns for short input can hand
    // this back as it is.
    ClientFrame frame;
    if (bytes.size() < 2) return frame;
    const uint8_t first = uint8_t(bytes[0]), second = uint8_t(bytes[1]);
    frame.final = first & 0x80;
    frame.opcode = first & 0x0F;
    const bool known = frame.opcode <= kBinary || (frame.opcode >= kClose && frame.opcode <= kPong);
    const bool control = frame.opcode >= kClose;
    // Clients must mask every frame; no extension is agreed, so the reserved bits stay clear.
    if ((first & 0x70) || !(second & 0x80) || !known) {
        frame.status = ClientFrame::Status::Malformed;
        return frame;
    }
    uint64_t size = second & 0x7F;
    size_t at = 2;
    if (size == 126 || size == 127) {
        const size_t width = size == 126 ? 2 : 8;
        if (bytes.size() < at + width) return frame;
        size = 0;
        // The cast keeps a byte of 0x80 or more from sign-extending over the bits gathered so far.
        for (size_t i = 0; i < width; ++i)
            size = size << 8 | uint8_t(bytes[at + i]);
        at += width;
    }
    if (control && (size > 125 || !frame.final)) {
        frame.status = ClientFrame::Status::Malformed;
        return frame;
    }
    // Checked before waiting for the payload, so an oversized length is refused from the header
    // alone.
    if (size > maxPayload) {
        frame.status = ClientFrame::Status::TooLarge;
        return frame;
    }
    if (bytes.size() < at + 4 + size) return frame;
    const uint8_t* mask = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    at += 4;
    frame.payload.resize(size_t(size));
    for (size_t i = 0; i < size; ++i)
        frame.payload[i] = char(uint8_t(bytes[at + i]) ^ mask[i % 4]);
    // Header, mask and payload together: 5 masked bytes with a short length take 2 + 4 + 5 = 11.
    frame.consumed = at + size_t(size);
    frame.status = ClientFrame::Status::Whole;
    return frame;
}

std::string WebSocketFrames::acceptKey(std::string_view clientKey) {
    static constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    const std::string text = std::string(clientKey) + std::string(kGuid);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(text.data(), text.size(), digest, &digestLength, EVP_sha1(), nullptr);
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    // The returned length leaves out the terminating NUL: a 20-byte SHA-1 digest gives 28
    // characters.
    const int length = EVP_EncodeBlock(encoded, digest, int(digestLength));
    return std::string(reinterpret_cast<const char*>(encoded), size_t(length));
}

} // namespace lumsim
