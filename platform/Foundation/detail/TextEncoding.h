// TextEncoding: between the UTF-8 that PropertyList strings hold and the UTF-16 code units that
// the binary format and the text form speak. Unpaired surrogates travel as three-byte
// sequences (WTF-8), so a UTF-16 string that is not valid text survives the trip both ways.
// Internal to Foundation; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace foundation::detail {

class TextEncoding {
public:
    TextEncoding() = delete;

    // Appends the code units of `text` to `units`. False (with `units` partly filled) when
    // `text` is not UTF-8 (or WTF-8): a stray byte, a truncated or overlong sequence, a value
    // beyond U+10FFFF, or a surrogate pair spelled as two three-byte sequences.
    static bool appendUtf16(std::string_view text, std::u16string& units);
    // As appendUtf16, but never fails: each byte that starts no valid sequence becomes the
    // unit of its own value.
    static void appendUtf16Leniently(std::string_view text, std::u16string& units);
    // Appends big-endian UTF-16 `count` code units from `be`, pairs as four-byte UTF-8 and
    // unpaired surrogates as three-byte sequences.
    static void appendWtf8FromBigEndian(const uint8_t* be, size_t count, std::string& out);
    // True when `text` is UTF-8 (or WTF-8), as appendUtf16 would find it.
    static bool isValid(std::string_view text);
    // True when every byte is below 0x80.
    static bool isAscii(std::string_view text);
};

} // namespace foundation::detail
