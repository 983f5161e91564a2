/*
 * Parses an XML property list with Expat into a PropertyList, or gives nullopt when the input is
 * rejected. read() settles the encoding first, rewriting UTF-16 and UTF-32 as UTF-8, then parses
 * the whole text in one call. Expat's callbacks drive a Builder that keeps a stack of open
 * elements: start() checks nesting and pushes, text() collects characters, and end() pops,
 * converts and hands the value to the element below. The first violation sets a flag that stops
 * the parse and turns later callbacks into no-ops.
 */
#include <Foundation/detail/CivilDate.h>
#include <Foundation/detail/XmlPlistReader.h>

#include <expat.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::detail {

namespace {

// The four characters XML counts as white space. Unlike std::isspace, the result does not depend
// on the locale, and a negative char is fine.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the same buffer, empty when the text is all white space;
// Builder::text() relies on that to detect stray text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only; other bytes must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// ---- Encodings ----

struct Wide {
    unsigned width; // 2 or 4 bytes a unit
    bool bigEndian;
    size_t skip; // the byte-order mark
};

// UTF-16 and UTF-32 by their mark, or by how the first character ('<') is spelled.
std::optional<Wide> wideEncoding(std::span<const uint8_t> b) {
    auto starts = [&](std::initializer_list<uint8_t> prefix) {
        return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
    };
    // The four-byte patterns must be tested before the two-byte ones: FF FE 00 00 also starts with
    // the UTF-16 mark FF FE, and '<' 00 00 00 also starts with '<' 00.
    if (starts({0x00, 0x00, 0xFE, 0xFF})) return Wide{4, true, 4};
    if (starts({0xFF, 0xFE, 0x00, 0x00})) return Wide{4, false, 4};
    if (starts({0xFE, 0xFF})) return Wide{2, true, 2};
    if (starts({0xFF, 0xFE})) return Wide{2, false, 2};
    if (starts({0x00, 0x00, 0x00, '<'})) return Wide{4, true, 0};
    if (starts({'<', 0x00, 0x00, 0x00})) return Wide{4, false, 0};
    if (starts({0x00, '<'})) return Wide{2, true, 0};
    if (starts({'<', 0x00})) return Wide{2, false, 0};
    return std::nullopt;
}

// Writes the shortest UTF-8 form, so U+20AC gives E2 82 AC. The caller has already refused
// surrogates and values above 0x10FFFF.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 or UTF-32 text as UTF-8; nullopt for a cut unit, an unpaired surrogate or a code point
// beyond U+10FFFF, none of which XML text may hold.
std::optional<std::string> utf8FromWide(std::span<const uint8_t> b, Wide e) {
    b = b.subspan(e.skip);
    if (b.size() % e.width) return std::nullopt;
    // Builds unit i from single bytes, so neither the alignment of the input nor the host's byte
    // order matters.
    auto unit = [&](size_t i) {
        uint32_t v = 0;
        for (unsigned k = 0; k < e.width; ++k)
            v |= uint32_t{b[i * e.width + k]} << (8 * (e.bigEndian ? e.width - 1 - k : k));
        return v;
    };
    const size_t count = b.size() / e.width;
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t cp = unit(i);
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high
        // surrogate without its partner keeps its value and is refused by the range check below,
        // as is any surrogate in UTF-32.
        if (e.width == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count) {
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
        appendUtf8(out, cp);
    }
    return out;
}

// The encoding named by an XML declaration at the start of 8-bit text, or "" without one.
std::string_view declaredEncoding(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!text.starts_with("<?xml")) return {};
    // Looks no further than the declaration, so the word "encoding" in later content is not picked
    // up. Without a "?>", find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find("?>"));
    size_t at = text.find("encoding");
    if (at == std::string_view::npos) return {};
    text.remove_prefix(at + 8);
    text = trimmed(text);
    if (!text.starts_with('=')) return {};
    text = trimmed(text.substr(1));
    if (text.empty() || (text.front() != '"' && text.front() != '\'')) return {};
    // The value ends at the same kind of quote that opened it. The returned view points into the
    // caller's text.
    const size_t close = text.find(text.front(), 1);
    return close == std::string_view::npos ? std::string_view{} : text.substr(1, close - 1);
}

// ---- Scalars ----

std::optional<PropertyList> integerFrom(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        // The sign is taken off here because the number is parsed as unsigned, for which
        // from_chars accepts no minus; a second sign therefore fails.
        text.remove_prefix(1);
    }
    int base = 10;
    // from_chars does not take a 0x prefix, so it is removed. A bare "0x" stays in base 10 and is
    // refused, because parsing stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The whole text must be consumed: "12abc" fails here, and so does a magnitude beyond 64 bits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // Non-negative numbers are passed on unsigned, which keeps the range up to 2^64 - 1.
    if (!negative) return PropertyList(magnitude);
    // Exactly 2^63 is allowed, as it is the magnitude of the lowest int64_t. The unsigned
    // subtraction wraps, so 5 becomes 2^64 - 5, which casts to -5.
    if (magnitude > uint64_t{1} << 63) return std::nullopt;
    return PropertyList(static_cast<int64_t>(0 - magnitude));
}

std::optional<PropertyList> realFrom(std::string_view text) {
    text = trimmed(text);
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    for (auto [word, value] : {std::pair{"nan", std::numeric_limits<double>::quiet_NaN()},
                               {"inf", kInfinity},
                               {"+inf", kInfinity},
                               {"-inf", -kInfinity},
                               {"infinity", kInfinity},
                               {"+infinity", kInfinity},
                               {"-infinity", -kInfinity}})
        if (equalsIgnoringCase(text, word)) return PropertyList(value);
    // from_chars accepts no leading plus. It reads '.' as the decimal point in any locale and
    // reports 1e999 as out of range, so such a value is refused instead of becoming infinity.
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return PropertyList(value);
}

// "YYYY-MM-DDTHH:MM:SSZ", with a fraction of the second after the seconds if any, in the
// proleptic Gregorian calendar.
std::optional<PropertyList> dateFrom(std::string_view text) {
    text = trimmed(text);
    size_t pos = 0;
    // Reads exactly `digits` digits and moves `pos` past them. After a failure `pos` may stand
    // midway, which does no harm as the caller then gives up; the same holds for `literal`.
    auto number = [&](size_t digits, unsigned& value) {
        if (pos + digits > text.size()) return false;
        value = 0;
        for (size_t i = 0; i < digits; ++i, ++pos) {
            if (text[pos] < '0' || text[pos] > '9') return false;
            value = value * 10 + unsigned(text[pos] - '0');
        }
        return true;
    };
    auto literal = [&](char c) { return pos < text.size() && text[pos++] == c; };
    unsigned year, month, day, hour, minute, second;
    // The || chain stops at the first mismatch and runs left to right, so the fields are consumed
    // in order and all six are set once it is passed.
    if (!number(4, year) || !literal('-') || !number(2, month) || !literal('-') ||
        !number(2, day) || !literal('T') || !number(2, hour) || !literal(':') ||
        !number(2, minute) || !literal(':') || !number(2, second))
        return std::nullopt;
    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        // `start` is at the point itself, so ".25" turns into "0.25" below. A point with no digit
        // after it is refused.
        const size_t start = pos++;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        if (pos == start + 1) return std::nullopt;
        const std::string digits = "0" + std::string(text.substr(start, pos - start));
        std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
    }
    if (!literal('Z') || pos != text.size()) return std::nullopt;
    // The day is checked against 31, not against the month: 2023-02-30 passes, and gregorianDays()
    // counts it on to 2 March. A leap second, :60, is refused.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const int64_t days = CivilDate{year, month, day}.gregorianDays();
    // `days` is 64-bit, so the sum is too. The whole seconds are worked out exactly as integers,
    // and the fraction is added only after the conversion to double.
    const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second -
                            PropertyList::Date::kReferenceUnixSeconds;
    return PropertyList(PropertyList::Date{static_cast<double>(seconds) + fraction});
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 with any whitespace between the characters, padded or not.
std::optional<PropertyList> dataFrom(std::string_view text) {
    PropertyList::Bytes bytes;
    // Four characters make three bytes. White space makes this an overestimate; an unpadded tail
    // may need a little more.
    bytes.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    unsigned pending = 0; // characters of the current group
    bool padding = false;
    for (char c : text) {
        if (isSpace(c)) continue;
        if (c == '=') {
            // After the first '=' only white space and further '=' may follow. Their number does
            // not matter, since `pending` alone settles how the tail is decoded.
            padding = true;
            continue;
        }
        const int v = base64Value(c);
        if (v < 0 || padding) return std::nullopt;
        // Each character adds 6 bits, and four fill 24, which are written out as three bytes:
        // "TWFu" gives 4D 61 6E.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++pending == 4) {
            bytes.push_back(static_cast<uint8_t>(bits >> 16));
            bytes.push_back(static_cast<uint8_t>(bits >> 8));
            bytes.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            pending = 0;
        }
    }
    // A lone leftover character holds 6 bits, too few for a byte. Two hold 12 and three hold 18,
    // giving one or two bytes with the spare low bits dropped: "TQ" is 0x4D0, and shifted right by
    // 4 that is 4D.
    if (pending == 1) return std::nullopt;
    if (pending == 2) bytes.push_back(static_cast<uint8_t>(bits >> 4));
    if (pending == 3) {
        bytes.push_back(static_cast<uint8_t>(bits >> 10));
        bytes.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return PropertyList(std::move(bytes));
}

// ---- The tree ----

enum class Tag { Plist, Dict, Array, Key, String, Data, Date, Integer, Real, True, False };

// Names must match exactly, case included. Builder::start() fails the parse on a name that is not
// in the table.
std::optional<Tag> tagNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Tag> kTags[] = {
        {"plist", Tag::Plist}, {"dict", Tag::Dict},       {"array", Tag::Array},
        {"key", Tag::Key},     {"string", Tag::String},   {"data", Tag::Data},
        {"date", Tag::Date},   {"integer", Tag::Integer}, {"real", Tag::Real},
        {"true", Tag::True},   {"false", Tag::False}};
    for (auto [n, tag] : kTags)
        if (n == name) return tag;
    return std::nullopt;
}

// The elements whose characters are collected. In the others, text() accepts nothing but white
// space.
bool holdsText(Tag tag) {
    return tag == Tag::Key || tag == Tag::String || tag == Tag::Data || tag == Tag::Date ||
           tag == Tag::Integer || tag == Tag::Real;
}

// One open element on the Builder's stack, with whatever it has gathered so far.
struct Frame {
    Tag tag;
    PropertyList value;             // the array or dictionary being filled
    std::optional<std::string> key; // a dictionary's key waiting for its value
    std::string text;               // a scalar's text
    bool holdsValue = false;        // <plist> has its one value
};

// Grows the tree from Expat's callbacks. A container stays in its frame until its end tag and is
// then moved into its parent, so no pointers into a half-built tree are kept.
class Builder {
public:
    explicit Builder(XML_Parser parser) : _parser(parser) {}

    void start(std::string_view name) {
        if (_failed) return;
        const std::optional<Tag> tag = tagNamed(name);
        if (!tag) return fail();
        // The <plist> wrapper is optional: any known element except <key> may be the root.
        if (_frames.empty()) {
            if (*tag == Tag::Key) return fail();
        } else {
            const Frame& parent = _frames.back();
            // Scalars take no child elements, and <plist> may stand only at the root.
            if (holdsText(parent.tag) || parent.tag == Tag::True || parent.tag == Tag::False ||
                *tag == Tag::Plist)
                return fail();
            // Makes keys and values alternate: inside a dictionary a <key> is required exactly
            // while none is pending, and anywhere else it is refused.
            const bool wantsKey = parent.tag == Tag::Dict && !parent.key;
            if ((*tag == Tag::Key) != wantsKey) return fail();
            if (parent.tag == Tag::Plist && parent.holdsValue) return fail();
        }
        Frame frame{*tag, PropertyList(), std::nullopt, {}};
        // `_containers` counts the containers open now, since end() takes each one off again, so
        // siblings do not add up towards the limit.
        if (*tag == Tag::Dict || *tag == Tag::Array) {
            // The root container is depth 0.
            if (++_containers > PropertyList::kMaxDepth + 1) return fail();
            frame.value = *tag == Tag::Dict ? PropertyList::dictionary() : PropertyList::array();
        }
        _frames.push_back(std::move(frame));
    }

    void text(std::string_view s) {
        if (_failed || _frames.empty()) return;
        Frame& frame = _frames.back();
        if (holdsText(frame.tag)) {
            // Expat may deliver one run of text in several pieces, hence the appending. The total
            // runs over the whole document and is checked before the copy, so the collected text
            // cannot outgrow the limit.
            _contentBytes += s.size();
            if (_contentBytes > PropertyList::kMaxContentBytes) return fail();
            frame.text += s;
        } else if (!trimmed(s).empty()) {
            fail();
        }
    }

    void end() {
        if (_failed || _frames.empty()) return;
        // The frame is moved out before the pop, so that back() is then the parent.
        Frame frame = std::move(_frames.back());
        _frames.pop_back();
        std::optional<PropertyList> value;
        switch (frame.tag) {
        case Tag::Plist:
            // No value is passed on here: `_root` was already set when the child of <plist> ended.
            if (!frame.holdsValue) fail();
            return;
        case Tag::Key:
            // start() admits <key> only inside a dictionary, so there is a frame below to receive
            // it.
            _frames.back().key = std::move(frame.text);
            return;
        case Tag::Dict:
            // A key still pending at the end of its dictionary has no value.
            if (frame.key) return fail();
            --_containers;
            value = uidOrSelf(std::move(frame.value));
            break;
        case Tag::Array:
            --_containers;
            value = std::move(frame.value);
            break;
        case Tag::String:
            value = PropertyList(std::move(frame.text));
            break;
        case Tag::Data:
            value = dataFrom(frame.text);
            break;
        case Tag::Date:
            value = dateFrom(frame.text);
            break;
        case Tag::Integer:
            value = integerFrom(frame.text);
            break;
        case Tag::Real:
            value = realFrom(frame.text);
            break;
        case Tag::True:
        case Tag::False:
            value = PropertyList(frame.tag == Tag::True);
            break;
        }
        // An empty `value` means that one of the converters refused the text. Containers count as
        // values too; keys and <plist> have returned earlier and do not.
        if (!value || ++_values > PropertyList::kMaxValues) return fail();
        // With no <plist> around it, the value itself is the root.
        if (_frames.empty()) {
            _root = std::move(*value);
            return;
        }
        Frame& parent = _frames.back();
        switch (parent.tag) {
        case Tag::Dict:
            // The key is present because start() lets a value into a dictionary only while one is
            // pending. Clearing it makes the next element have to be a <key>.
            parent.value.set(std::move(*parent.key), std::move(*value));
            parent.key.reset();
            break;
        case Tag::Array:
            parent.value.append(std::move(*value));
            break;
        default: // <plist>, as start() allows no other parent
            parent.holdsValue = true;
            _root = std::move(*value);
        }
    }

    void fail() {
        if (_failed) return;
        // The flag is needed besides the stop, because Expat may still deliver a callback
        // afterwards, such as the end of an empty element. As start() pushed no frame for a
        // refused element, end() would otherwise pop its parent.
        _failed = true;
        // XML_FALSE makes the stop final instead of a pause that can be resumed, so XML_Parse
        // reports an error.
        XML_StopParser(_parser, XML_FALSE);
    }

    // Callable on an rvalue only, because it moves the tree out of the Builder.
    std::optional<PropertyList> result() && {
        if (_failed || !_frames.empty()) return std::nullopt;
        return std::move(_root);
    }

private:
    // What keyed archives write for a reference to one of their objects.
    static PropertyList uidOrSelf(PropertyList dict) {
        // Needs the finished dictionary, so end() calls this on closing. A sole CF$UID entry that
        // reads as an unsigned integer, say 5, turns into uid 5; with a second entry, or another
        // kind of value, the dictionary stays as it is.
        if (dict.count() != 1) return dict;
        const PropertyList* id = dict.valueForKey("CF$UID");
        const std::optional<uint64_t> value = id ? id->unsignedIntegerValue() : std::nullopt;
        return value ? PropertyList::uid(*value) : dict;
    }

    // Borrowed: read() owns the parser and frees it.
    XML_Parser _parser;
    std::vector<Frame> _frames;
    std::optional<PropertyList> _root;
    size_t _containers = 0;
    uint64_t _values = 0;
    uint64_t _contentBytes = 0;
    bool _failed = false;
};

// Lets unique_ptr free the parser on each way out of read().
struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// `data` is the Builder address that read() registers with XML_SetUserData.
Builder& builderOf(void* data) {
    return *static_cast<Builder*>(data);
}

} // namespace

std::optional<PropertyList> XmlPlistReader::read(std::span<const uint8_t> bytes) {
    // Declared out here because `text` may come to view it, and it must then last until the parse
    // is over.
    std::string converted;
    const char* encoding = nullptr; // as the declaration says
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (std::optional<Wide> wide = wideEncoding(bytes)) {
        std::optional<std::string> utf8 = utf8FromWide(bytes, *wide);
        if (!utf8) return std::nullopt;
        converted = std::move(*utf8);
        text = converted;
        // Overrides the declaration, which may still name UTF-16 although the text has just been
        // converted.
        encoding = "UTF-8";
    } else {
        // Expat itself knows these; any other name was always read as UTF-8.
        const std::string_view declared = declaredEncoding(text);
        // An 8-bit text that declares UTF-16 lands here as well and is parsed as UTF-8. With no
        // declaration `encoding` stays null, and Expat falls back on its own default.
        if (!declared.empty() && !equalsIgnoringCase(declared, "UTF-8") &&
            !equalsIgnoringCase(declared, "US-ASCII") &&
            !equalsIgnoringCase(declared, "ISO-8859-1"))
            encoding = "UTF-8";
    }
    // XML_Parse takes its length as an int, so this check is what keeps the cast below exact.
    if (text.size() > size_t{std::numeric_limits<int>::max()}) return std::nullopt;

    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(encoding));
    if (!parser) return std::nullopt;
    // Must outlive the XML_Parse call, as the callbacks reach it through the user data pointer.
    Builder builder(parser.get());
    XML_SetUserData(parser.get(), &builder);
    // Attributes are ignored, and so is the name at an end tag: Expat itself reports mismatched
    // tags as an error.
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char**) { builderOf(data).start(name); },
        [](void* data, const XML_Char*) { builderOf(data).end(); });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
        builderOf(data).text(std::string_view(s, static_cast<size_t>(length)));
    });
    // Nothing is expanded: a declared entity, or one the parser had to skip, makes it damaged.
    XML_SetEntityDeclHandler(parser.get(),
                             [](void* data, const XML_Char*, int, const XML_Char*, int,
                                const XML_Char*, const XML_Char*, const XML_Char*,
                                const XML_Char*) { builderOf(data).fail(); });
    XML_SetSkippedEntityHandler(parser.get(),
                                [](void* data, const XML_Char*, int) { builderOf(data).fail(); });
    // XML_TRUE marks this as the last piece of input, so an element left open is an error. A stop
    // by fail() ends up here too.
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) !=
        XML_STATUS_OK)
        return std::nullopt;
    return std::move(builder).result();
}

} // namespace foundation::detail
