// BigEndian: integers stored most significant byte first, as PNG chunks, JPEG segments, EXIF in
// Motorola order and ISO media boxes keep them. Reads expect the caller to have checked that
// `at` and the integer's bytes lie inside `bytes`. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace imageio {

class BigEndian {
public:
    BigEndian() = delete;

    static uint16_t read16(std::span<const uint8_t> bytes, size_t at) {
        return uint16_t(bytes[at] << 8 | bytes[at + 1]);
    }
    static uint32_t read32(std::span<const uint8_t> bytes, size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
    }
    static void append16(std::vector<uint8_t>& out, uint16_t value) {
        out.push_back(uint8_t(value >> 8));
        out.push_back(uint8_t(value));
    }
    static void append32(std::vector<uint8_t>& out, uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(value >> shift));
    }
};

} // namespace imageio
