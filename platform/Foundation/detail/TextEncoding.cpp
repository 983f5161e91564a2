/*
 * Converts between UTF-8 bytes and UTF-16 units one code point at a time. decodeAt() holds the
 * rules for what counts as a valid sequence, and the strict, lenient and checking walks all step
 * through the text by the length it reports, so they agree on what is valid and differ only in
 * what they do on a failure. appendCodePoint() and appendUtf8() write without checking, and rely
 * on their callers for a value of at most U+10FFFF.
 */
#include <Foundation/detail/TextEncoding.h>

namespace foundation::detail {

namespace {

// The code point of the sequence at text[i], its length in `length`; -1 when none starts there.
// Surrogates are accepted one at a time (WTF-8); a high one followed by a low one is refused,
// since UTF-8 spells that pair as one four-byte sequence.
int32_t decodeAt(std::string_view text, size_t i, size_t& length) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        length = 1;
        return c;
    }
    size_t extra;
    uint32_t cp;
    if ((c & 0xe0) == 0xc0) {
        extra = 1;
        cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        extra = 2;
        cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        // A continuation byte (80 to BF) or a byte from F8 up cannot start a sequence.
        return -1;
    }
    // Must come before the loop, which reads `extra` bytes past the first without looking at the
    // end.
    if (i + extra >= text.size()) return -1;
    for (size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xc0) != 0x80) return -1;
        cp = (cp << 6) | (cc & 0x3f);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms: C0 80 decodes to 0, but a two-byte sequence must hold at least 0x80.
    if (cp < kMinimum[extra] || cp > 0x10ffff) return -1;
    // A low surrogate's three bytes are ED B0..BF 80..BF.
    if (cp >= 0xd800 && cp <= 0xdbff && i + 5 < text.size() &&
        static_cast<unsigned char>(text[i + 3]) == 0xed &&
        (static_cast<unsigned char>(text[i + 4]) & 0xf0) == 0xb0 &&
        (static_cast<unsigned char>(text[i + 5]) & 0xc0) == 0x80)
        return -1;
    length = extra + 1;
    return static_cast<int32_t>(cp);
}

void appendCodePoint(std::u16string& units, uint32_t cp) {
    if (cp < 0x10000) {
        units.push_back(static_cast<char16_t>(cp));
    } else {
        // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
        cp -= 0x10000;
        units.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
        units.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
    }
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

} // namespace

// A success sets `length` to at least 1, so the loop always moves on.
bool TextEncoding::appendUtf16(std::string_view text, std::u16string& units) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        const int32_t cp = decodeAt(text, i, length);
        if (cp < 0) return false;
        appendCodePoint(units, static_cast<uint32_t>(cp));
        i += length;
    }
    return true;
}

void TextEncoding::appendUtf16Leniently(std::string_view text, std::u16string& units) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        const int32_t cp = decodeAt(text, i, length);
        if (cp < 0) {
            // Only one byte is consumed, and decoding starts afresh at the next: a text ending in
            // E2 82 gives the units 00E2 and 0082. The cast keeps a signed char from widening to
            // FFE2.
            units.push_back(static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        appendCodePoint(units, static_cast<uint32_t>(cp));
        i += length;
    }
}

// Reads 2 * count bytes from `be`, put together byte by byte, so neither alignment nor the host's
// byte order matters.
void TextEncoding::appendWtf8FromBigEndian(const uint8_t* be, size_t count, std::string& out) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t unit = (uint32_t{be[2 * i]} << 8) | be[2 * i + 1];
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        // The bound keeps a high surrogate in last place from reading past the end. D83D followed
        // by DE00 becomes U+1F600, and the extra step skips the low half; a surrogate without its
        // partner falls through to three bytes.
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < count) {
            const uint32_t low = (uint32_t{be[2 * i + 2]} << 8) | be[2 * i + 3];
            if (low >= 0xdc00 && low <= 0xdfff) {
                appendUtf8(out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, unit);
    }
}

bool TextEncoding::isValid(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        if (decodeAt(text, i, length) < 0) return false;
        i += length;
    }
    return true;
}

bool TextEncoding::isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace foundation::detail
