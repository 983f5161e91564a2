/*
 * Checks the PropertyList value type from several sides: the binary and XML decoders, the binary
 * encoder, the text description, the typed accessors and builders, and reading files below a
 * device root. Most tests run a table of named cases through PropertyList::fromBytes, and the
 * encoding tests send values through toBinary and back, comparing the result with the start. Input
 * that toBinary would not produce comes from small builders, which lay out raw binary objects,
 * nest arrays to a given depth or encode text as UTF-16 and UTF-32. Damaged input has to give an
 * empty optional, while a builder called on the wrong type has to throw. The tests share no state;
 * the one that touches files makes its own temporary root.
 */
#include <Foundation/PropertyList.h>

#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>

using testsupport::TemporaryDeviceRoot;

using namespace std::string_literals;
using Date = PropertyList::Date;
using Bytes = PropertyList::Bytes;

namespace {

// Copies the view byte for byte, NULs included. A view made from a plain literal ends at its first
// NUL, though, so input with a raw NUL has to come as a std::string of explicit length, as the
// 63-byte XML case does.
Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Turns Unix time into a Date, which counts seconds from the start of 2001 (Unix time 978307200).
// The microseconds are added whatever the sign, so a moment before 1970 is given as the whole
// second below it plus a fraction: -1 with 500000 is half a second before 1970.
Date unixSeconds(int64_t s, int64_t micros = 0) {
    return Date{static_cast<double>(s - Date::kReferenceUnixSeconds) +
                static_cast<double>(micros) / 1e6};
}

// Writes the low `size` bytes of v, most significant first: 23 in 4 bytes becomes 0, 0, 0, 23.
// Higher bytes are dropped without notice, so the caller picks a size that fits. It must not
// exceed 8, or the shift would reach the width of v.
void appendBigEndian(Bytes& out, uint64_t v, int size) {
    // The counter is signed because the loop ends when it drops below zero; an unsigned one would
    // wrap round and never stop.
    for (int k = size - 1; k >= 0; --k)
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A binary list of the given objects (object 0 on top), with 4-byte offsets and `refSize`-byte
// references, laid out as the format describes: header, objects, offset table, trailer.
Bytes binaryList(const std::vector<Bytes>& objects, uint8_t refSize = 1) {
    // The header takes 8 bytes, so object 0 lands at offset 8. The objects are copied in as given:
    // references inside them must already be `refSize` bytes wide, and nothing is checked, which
    // is what lets the tests build broken lists.
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const Bytes& o : objects) {
        // The offset has to be noted before the object is appended, as it is the position of the
        // object's first byte counted from the start of the file.
        offsets.push_back(out.size());
        out.insert(out.end(), o.begin(), o.end());
    }
    // Taken before any offset is written, since the trailer's last field must hold where the table
    // begins, not where it ends.
    const uint64_t table = out.size();
    for (uint64_t o : offsets)
        appendBigEndian(out, o, 4);
    // The trailer is always 32 bytes: 6 filler bytes, the offset size, the reference size, then
    // three 8-byte numbers for the object count, the top object and the table's position. A reader
    // finds it by counting back from the end, so nothing may follow it.
    out.insert(out.end(), 6, 0);
    out.push_back(4);
    out.push_back(refSize);
    appendBigEndian(out, objects.size(), 8);
    // The index of the top object, which is why callers put the outermost value first.
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, table, 8);
    return out;
}

// Builds from the inside out: the value so far becomes the only item of a new array. The innermost
// array counts as a level, so 3 gives ((())) after two turns of the loop, and both 0 and 1 give a
// single empty array.
PropertyList nestedArrays(size_t levels) {
    PropertyList v = PropertyList::array();
    for (size_t i = 1; i < levels; ++i)
        v = PropertyList::array().append(v);
    return v;
}

// One value of every type, with the edges of each: what a settings file can hold.
PropertyList everyType() {
    // 100,000 bytes is more than a two-byte count can express (65,535), so the length itself needs
    // a wider integer. The pattern i * 7 modulo 256 visits all 256 byte values before it repeats,
    // so a shifted or cut copy would not compare equal.
    Bytes big(100 * 1000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    // The numbers sit on the borders of the encoding: 255 is the last integer that fits one
    // unsigned byte and 256 needs two. The dates cover both sides of the 2001 reference: 978307200
    // becomes exactly 0, while 946684800 with 500000 microseconds becomes -31622399.5, a negative
    // time with a fraction. The empty containers, string and data check that a zero count keeps
    // its type.
    return PropertyList::dictionary()
        .set("true", true)
        .set("false", false)
        .set("zero", 0)
        .set("one", 1)
        .set("minus one", -1)
        .set("byte edge", 255)
        .set("short edge", 256)
        .set("int min", std::numeric_limits<int64_t>::min())
        .set("int max", std::numeric_limits<int64_t>::max())
        .set("half", 0.5)
        .set("tiny", -1e-300)
        .set("infinity", std::numeric_limits<double>::infinity())
        .set("ascii", "Wallpaper0")
        .set("empty string", "")
        .set("unicode", "Zoë ✓ 😀")
        .set("long string", std::string(1000, 'x'))
        .set("empty data", Bytes{})
        .set("data", Bytes{1, 2, 3})
        .set("big data", big)
        .set("reference date", unixSeconds(978307200))
        .set("unix epoch", unixSeconds(0))
        .set("with micros", unixSeconds(1714557600, 250000))
        .set("before 2001 with micros", unixSeconds(946684800, 500000))
        .set("empty array", PropertyList::array())
        .set("empty dictionary", PropertyList::dictionary())
        .set("pages", PropertyList::array().append("Wallpaper0").append("Wallpaper1"))
        .set("nested", PropertyList::array()
                           .append(PropertyList::dictionary().set("k", 1).set("l", "v"))
                           .append(PropertyList::array().append(true).append(2.25)));
}

TEST(PropertyListBinary, EveryTypeRoundTrips) {
    const PropertyList original = everyType();
    std::optional<Bytes> bytes = original.toBinary();
    ASSERT_TRUE(bytes);
    // Needed before the next line, which forms an iterator 8 bytes in.
    ASSERT_GE(bytes->size(), 8u);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");
    std::optional<PropertyList> back = PropertyList::fromBytes(*bytes);
    ASSERT_TRUE(back);
    const PropertyList::Dictionary& want = *original.dictionaryValue();
    ASSERT_TRUE(back->dictionaryValue());
    const PropertyList::Dictionary& got = *back->dictionaryValue();
    // Equal sizes, together with finding each wanted key below, also rule out extra keys in the
    // decoded dictionary.
    EXPECT_EQ(got.size(), want.size());
    // Goes through the entries one at a time, although the whole is compared at the end, so that a
    // failure names the key and prints both values.
    for (const auto& [key, value] : want) {
        SCOPED_TRACE(key);
        const PropertyList* v = back->valueForKey(key);
        ASSERT_NE(v, nullptr);
        // Checked apart from the value, so a change of type, say an integer coming back as a
        // boolean, shows up as such.
        EXPECT_EQ(v->type(), value.type());
        EXPECT_TRUE(*v == value) << v->description() << " vs " << value.description();
    }
    EXPECT_TRUE(*back == original);
}

// Does not rely on the encoder or on binaryList, so an error shared by writer and reader cannot
// hide. To follow it: the trailer points to the table at 23, whose entry 0 is 8; there 0xD2 is a
// dictionary of two. Value object 4 lies at 19 and is an array whose reference 5 leads to "x" at
// 21. Header, objects, table and trailer come to 61 bytes, and inserting a byte anywhere shifts
// the offsets after it.
TEST(PropertyListBinary, ReadsAHandMadeBinaryList) {
    // {a = 1; b = (x)} laid out by hand from the format's description: header, five objects,
    // a one-byte offset table and the 32-byte trailer.
    const Bytes bytes = {
        'b',  'p',  'l', 'i', 's', 't', '0', '0',
        0xD2, 1,    2,   3,   4,                 // dict of two: keys 1 2, values 3 4     @8
        0x51, 'a',                               // ascii string "a"                       @13
        0x51, 'b',                               // "b"                                    @15
        0x10, 0x01,                              // int 1                                  @17
        0xA1, 5,                                 // array of one: ref 5                    @19
        0x51, 'x',                               // "x"                                    @21
        8,    13,   15,  17,  19,  21,           // offset table                      @23
        0,    0,    0,   0,   0,   0,   1,   1,  // offset size 1, ref size 1
        0,    0,    0,   0,   0,   0,   0,   6,  // six objects
        0,    0,    0,   0,   0,   0,   0,   0,  // top object 0
        0,    0,    0,   0,   0,   0,   0,   23, // offset table at 23
    };
    std::optional<PropertyList> v = PropertyList::fromBytes(bytes);
    ASSERT_TRUE(v);
    EXPECT_TRUE(*v ==
                PropertyList::dictionary().set("a", 1).set("b", PropertyList::array().append("x")));
}

// The document carries the usual DOCTYPE with an external identifier, which must not stop it from
// being read; only entity use is refused, in the damaged-input test. AQID is base64 for the bytes
// 1, 2, 3, and the date is Unix second 1714557600.
TEST(PropertyListXml, ReadsEveryType) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>on</key><true/>
    <key>off</key><false/>
    <key>count</key><integer>-42</integer>
    <key>ratio</key><real>2.5</real>
    <key>name</key><string>Page &amp; one</string>
    <key>blob</key><data>AQID</data>
    <key>when</key><date>2024-05-01T10:00:00Z</date>
    <key>list</key><array><string>a</string><integer>7</integer></array>
    <key>empty</key><dict/>
</dict>
</plist>
)";
    std::optional<PropertyList> v = PropertyList::fromBytes(bytesOf(xml));
    ASSERT_TRUE(v);
    const PropertyList expected = PropertyList::dictionary()
                                      .set("on", true)
                                      .set("off", false)
                                      .set("count", -42)
                                      .set("ratio", 2.5)
                                      .set("name", "Page & one")
                                      .set("blob", Bytes{1, 2, 3})
                                      .set("when", unixSeconds(1714557600))
                                      .set("list", PropertyList::array().append("a").append(7))
                                      .set("empty", PropertyList::dictionary());
    EXPECT_TRUE(*v == expected) << v->description();
}

// One value as the only item of an XML list, as the device writes it.
std::string xmlHolding(std::string_view item) {
    // The item is pasted in as it stands, without escaping, so it must already be markup. That
    // also lets a case pass entities, CDATA or comments through untouched.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" +
           std::string(item) + "\n</plist>\n";
}

// Pins down how each text form is interpreted at its limits, and then that the binary form can
// carry whatever was read.
TEST(PropertyListXml, ReadsEachValueAsItsTextSays) {
    struct Case {
        const char* name;
        const char* item;
        PropertyList expected;
    };
    // 2^63 and above need the unsigned constructor, as they fit no int64_t. XML dates use
    // Gregorian rules even for early years: 0000-12-30 lies 730,487 days before 2001, hence
    // -63114076800. A dictionary becomes a UID only when CF$UID is its single key and holds an
    // integer; a second key or a string value leaves it a dictionary. Unpadded AAECAw holds 36
    // bits, read as four bytes with the last 4 bits dropped.
    const Case cases[] = {
        {"largest signed", "<integer>9223372036854775807</integer>", INT64_MAX},
        {"just above signed", "<integer>9223372036854775808</integer>",
         PropertyList(uint64_t{1} << 63)},
        {"largest unsigned", "<integer>18446744073709551615</integer>", PropertyList(UINT64_MAX)},
        {"smallest signed", "<integer>-9223372036854775808</integer>", INT64_MIN},
        {"plus sign and spaces", "<integer> +12 </integer>", 12},
        {"hexadecimal", "<integer>0x1F</integer>", 31},
        {"real", "<real>0.1</real>", 0.1},
        {"real with exponent", "<real>-1.5e-300</real>", -1.5e-300},
        {"nan", "<real>nan</real>", std::numeric_limits<double>::quiet_NaN()},
        {"plus infinity", "<real>+infinity</real>", std::numeric_limits<double>::infinity()},
        {"minus infinity", "<real>-infinity</real>", -std::numeric_limits<double>::infinity()},
        {"distant past", "<date>0000-12-30T00:00:00Z</date>", Date{-63114076800.0}},
        {"distant future", "<date>4001-01-01T00:00:00Z</date>", Date{63113904000.0}},
        {"before 1901", "<date>1869-01-03T00:00:00Z</date>", Date{-4165344000.0}},
        {"beyond 2106", "<date>2199-08-20T00:00:00Z</date>", unixSeconds(7246540800)},
        {"last second of the format", "<date>9999-12-31T23:59:59Z</date>",
         unixSeconds(253402300799)},
        {"fraction finer than a microsecond", "<date>2023-05-21T01:40:20.8046419620513916Z</date>",
         Date{706326020.8046419620513916}},
        {"half a second before 2001", "<date>2000-12-31T23:59:59.5Z</date>", Date{-0.5}},
        {"leap day", "<date>2024-02-29T12:00:00Z</date>", unixSeconds(1709208000)},
        {"UID", "<dict><key>CF$UID</key><integer>7</integer></dict>", PropertyList::uid(7)},
        {"UID beyond 32 bits", "<dict><key>CF$UID</key><integer>1099511627776</integer></dict>",
         PropertyList::uid(uint64_t{1} << 40)},
        {"CF$UID beside another key stays a dictionary",
         "<dict><key>CF$UID</key><integer>7</integer><key>x</key><true/></dict>",
         PropertyList::dictionary().set("CF$UID", 7).set("x", true)},
        {"CF$UID holding a string stays a dictionary",
         "<dict><key>CF$UID</key><string>7</string></dict>",
         PropertyList::dictionary().set("CF$UID", "7")},
        {"UIDs inside an archive",
         "<dict><key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer>"
         "</dict></dict></dict>",
         PropertyList::dictionary().set(
             "$top", PropertyList::dictionary().set("root", PropertyList::uid(1)))},
        {"data over several lines", "<data>\n\tAAEC\n\tAwQ=\n</data>", Bytes{0, 1, 2, 3, 4}},
        {"data without padding", "<data>AAECAw</data>", Bytes{0, 1, 2, 3}},
        {"string kept with its spaces", "<string>  two  words\n</string>", "  two  words\n"},
        {"character references", "<string>&#x1F600;&#233;&lt;</string>",
         "\xf0\x9f\x98\x80\xc3\xa9<"},
        {"CDATA", "<string><![CDATA[<b>&amp;</b>]]></string>", "<b>&amp;</b>"},
        {"comment inside", "<array><!-- note --><integer>1</integer></array>",
         PropertyList::array().append(1)},
        {"empty string", "<string/>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PropertyList> v = PropertyList::fromBytes(bytesOf(xmlHolding(c.item)));
        ASSERT_TRUE(v);
        // NaN is not equal to itself, so this case is tested with isnan instead of ==. If the
        // value read is no real, value_or(0) supplies a number that is not NaN and the check
        // fails.
        if (std::optional<double> nan = c.expected.realValue(); nan && std::isnan(*nan))
            EXPECT_TRUE(std::isnan(v->realValue().value_or(0))) << v->description();
        else
            EXPECT_TRUE(*v == c.expected) << v->description();
        // Whatever the XML held, the binary writer keeps it.
        const std::optional<PropertyList> again = PropertyList::fromBytes(*v->toBinary());
        ASSERT_TRUE(again);
        // Comparing descriptions instead of values lets the NaN case pass as well, since NaN
        // prints as "nan" both times.
        EXPECT_EQ(again->description(), v->description());
    }
    // The unsigned value reads as the device reads it: not as a negative signed one.
    const std::optional<PropertyList> max =
        PropertyList::fromBytes(bytesOf(xmlHolding("<integer>18446744073709551615</integer>")));
    ASSERT_TRUE(max);
    // The signed accessor has to answer with nothing here rather than wrap to -1; only the
    // unsigned one can hold the number.
    EXPECT_EQ(max->integerValue(), std::nullopt);
    EXPECT_EQ(max->unsignedIntegerValue(), UINT64_MAX);
}

// `text` in UTF-16 or UTF-32 (`width` bytes a unit), with a byte-order mark if `mark`.
Bytes encoded(std::u32string_view text, unsigned width, bool bigEndian, bool mark) {
    // The mark is put in front as an ordinary character, so it takes the byte order of the rest:
    // U+FEFF comes out as FF FE in little-endian UTF-16 and as FE FF in big-endian.
    std::u32string all = mark ? U"\uFEFF" + std::u32string(text) : std::u32string(text);
    Bytes out;
    // Emits one code unit, with the shift choosing the byte order. For 0xD83D in two bytes,
    // big-endian gives D8 3D and little-endian gives 3D D8.
    auto unit = [&](uint32_t u) {
        for (unsigned k = 0; k < width; ++k)
            out.push_back(static_cast<uint8_t>(u >> (8 * (bigEndian ? width - 1 - k : k))));
    };
    for (char32_t c : all) {
        // UTF-16 can't hold characters from U+10000 up in one unit, so they become a surrogate
        // pair. For U+1F600 the remainder is 0xF600: its top bits give 0xD83D and its low ten bits
        // 0xDE00. In UTF-32 the character goes out as one unit.
        if (width == 2 && c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

TEST(PropertyListXml, ReadsUtf16AndUtf32ByTheirMarkOrDeclaration) {
    // Builds the same document for each encoding, changing only the declared name. It holds a
    // character that takes two bytes in UTF-8, one that takes three and one outside the basic
    // plane, so a conversion that handles only ASCII or only single units fails.
    auto document = [](std::u32string_view encoding) {
        return U"<?xml version=\"1.0\" encoding=\"" + std::u32string(encoding) +
               U"\"?>\n<plist version=\"1.0\"><dict><key>caf\u00e9</key><string>\U0001F600 "
               U"\u6d4f</string><key>n</key><integer>18446744073709551615</integer></dict>"
               U"</plist>\n";
    };
    // Keys and strings are expected in UTF-8 whatever the file used. The number is UINT64_MAX,
    // which checks that text converted from another encoding still reaches the unsigned path.
    const PropertyList expected = PropertyList::dictionary()
                                      .set("caf\xc3\xa9", "\xf0\x9f\x98\x80 \xe6\xb5\x8f")
                                      .set("n", PropertyList(UINT64_MAX));
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The little-endian UTF-32 mark, FF FE 00 00, begins with the UTF-16 one, FF FE, so a reader
    // must look for the longer mark first. Without a mark, the declaration can be read only after
    // the unit width and byte order have been worked out from the first bytes.
    const Case cases[] = {
        {"UTF-16 little-endian with a mark", encoded(document(U"UTF-16"), 2, false, true)},
        {"UTF-16 big-endian with a mark", encoded(document(U"UTF-16"), 2, true, true)},
        {"UTF-16LE by its declaration", encoded(document(U"UTF-16LE"), 2, false, false)},
        {"UTF-16BE by its declaration", encoded(document(U"UTF-16BE"), 2, true, false)},
        {"UTF-32 little-endian with a mark", encoded(document(U"UTF-32"), 4, false, true)},
        {"UTF-32 big-endian with a mark", encoded(document(U"UTF-32"), 4, true, true)},
        {"UTF-32BE by its declaration", encoded(document(U"UTF-32BE"), 4, true, false)},
        {"UTF-8 with a mark",
         bytesOf("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist><dict><key>"
                 "caf\xc3\xa9</key><string>\xf0\x9f\x98\x80 \xe6\xb5\x8f</string><key>n</key>"
                 "<integer>18446744073709551615</integer></dict></plist>\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& bytes = c.bytes;
        const std::optional<PropertyList> v = PropertyList::fromBytes(bytes);
        ASSERT_TRUE(v);
        EXPECT_TRUE(*v == expected) << v->description();
    }
    // A file that declares ISO-8859-1 means it: the byte 0xE9 is é.
    const std::optional<PropertyList> latin = PropertyList::fromBytes(
        bytesOf("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xe9</string>"
                "</plist>"));
    ASSERT_TRUE(latin);
    EXPECT_TRUE(*latin == PropertyList("caf\xc3\xa9"));
}

TEST(PropertyListDecoding, RefusesDamagedInput) {
    const Bytes valid = *PropertyList::dictionary().set("key", "value").set("n", 5).toBinary();
    // Half of the file keeps the header but loses the trailer, without which no object can be
    // found.
    Bytes truncated(valid.begin(), valid.begin() + valid.size() / 2);
    Bytes badOffsets = valid;
    // The file ends with the low byte of the big-endian table position, so this one change is
    // enough to move the table.
    badOffsets[badOffsets.size() - 1] = 0xff;    // offset table beyond the end
    // The low half of 0xA1 is the count, one, and the only reference names object 0, the array
    // itself. Following it without a check would never end.
    const Bytes cycle = binaryList({{0xA1, 0}}); // an array that holds itself
    // The F in 0xAF says that the count follows as an integer object; 0x13 announces 2^3 = 8
    // bytes, and 0x10 followed by seven zeros is 2^60. Reserving space for that count before
    // comparing it with the input's size would fail or exhaust memory.
    const Bytes hugeCount = binaryList({{0xAF, 0x13, 0x10, 0, 0, 0, 0, 0, 0, 0}}); // 2^60 entries
    const Bytes danglingRef = binaryList({{0xA1, 7}}); // refers to an object that is not there
    // 64 levels of arrays that each hold the next twice: a few hundred bytes that would expand
    // to 2^64 values.
    std::vector<Bytes> diamond;
    // Object i refers twice to object i + 1, so the number of paths doubles at each level. Indexes
    // run up to 64 and fit the one-byte references that binaryList uses by default.
    for (uint8_t i = 0; i < 64; ++i)
        diamond.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
    // Object 64, the integer that the last array refers to; without it the list would be refused
    // for a dangling reference instead of for its growth.
    diamond.push_back({0x10, 1});
    std::string deepXml = "<plist version=\"1.0\">";
    for (int i = 0; i < 300; ++i)
        deepXml += "<array>";
    // Closing all the arrays keeps the document well-formed, so that its depth is what gets it
    // refused.
    for (int i = 0; i < 300; ++i)
        deepXml += "</array>";
    deepXml += "</plist>";

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // In the binary cases the first byte's high half names the type and its low half the size or
    // count. 0x14 is an integer of 2^4 = 16 bytes, here holding 2^64, one more than 64 bits can;
    // 0x15 claims 32 bytes and 0x21 a two-byte real. 0x5F 0x10 0x40 announces 64 characters, but
    // only one follows. In the XML data, AAECA leaves a single character of 6 bits, too few for a
    // byte. The UTF-32 case encodes 0x110000, one past the last code point.
    const Case cases[] = {
        {"empty", {}},
        {"garbage", bytesOf("this is not a property list")},
        {"binary header only", bytesOf("bplist00")},
        {"truncated binary", truncated},
        {"offset table out of range", badOffsets},
        {"cycle", cycle},
        {"huge count", hugeCount},
        {"dangling reference", danglingRef},
        {"set", binaryList({{0xC1, 1}, {0x10, 1}})},
        {"null", binaryList({{0xA1, 1}, {0x00}})},
        {"integer wider than 64 bits",
         binaryList({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}})},
        {"integer of 32 bytes", binaryList({{0x15, 0, 0, 0, 0}})},
        {"real of two bytes", binaryList({{0x21, 0, 0}})},
        {"UID of 16 bytes", binaryList({{0x8F, 0, 0}})},
        {"key that is no string", binaryList({{0xD1, 1, 1}, {0x10, 1}})},
        {"string running past the objects", binaryList({{0x5F, 0x10, 0x40, 'a'}})},
        {"count given by a wide integer", binaryList({{0x5F, 0x14, 0, 0, 0, 0}})},
        {"raw NUL in an xml key", bytesOf(std::string("<plist version=\"1.0\"><dict><key>a\0b</key>"
                                                      "<true/></dict></plist>",
                                                      63))},
        {"NUL reference in an xml key",
         bytesOf("<plist version=\"1.0\"><dict><key>a&#x00;</key><true/></dict></plist>")},
        {"shared objects expanding without bound", binaryList(diamond)},
        {"unterminated xml", bytesOf("<?xml version=\"1.0\"?><plist><dict><key>a</key>")},
        {"xml nested deeper than allowed", bytesOf(deepXml)},
        {"xml entity declaration (expansion refused)",
         bytesOf("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\"><!ENTITY b "
                 "\"&a;&a;&a;&a;\">]><plist><string>&b;</string></plist>")},
        {"xml external entity",
         bytesOf("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM "
                 "\"file:///etc/passwd\">]><plist><string>&x;</string></plist>")},
        {"xml entity never declared",
         bytesOf("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"><plist><string>&x;</string>"
                 "</plist>")},
        {"unknown xml element",
         bytesOf("<plist><dict><key>a</key><float>1</float></dict></plist>")},
        {"text between xml elements", bytesOf("<plist><array>x<true/></array></plist>")},
        {"xml key without a value", bytesOf("<plist><dict><key>a</key></dict></plist>")},
        {"xml value without a key", bytesOf("<plist><dict><true/></dict></plist>")},
        {"two values in one plist", bytesOf("<plist><true/><false/></plist>")},
        {"empty plist", bytesOf("<plist></plist>")},
        {"element inside a string", bytesOf("<plist><string>a<true/></string></plist>")},
        {"xml integer of 2^64", bytesOf("<plist><integer>18446744073709551616</integer></plist>")},
        {"xml integer below -2^63",
         bytesOf("<plist><integer>-9223372036854775809</integer></plist>")},
        {"xml integer that is not a number", bytesOf("<plist><integer>12a</integer></plist>")},
        {"empty xml integer", bytesOf("<plist><integer/></plist>")},
        {"xml real that is not a number", bytesOf("<plist><real>1,5</real></plist>")},
        {"xml date without its zone", bytesOf("<plist><date>2024-05-01T10:00:00</date></plist>")},
        {"xml date of month 13", bytesOf("<plist><date>2024-13-01T10:00:00Z</date></plist>")},
        {"xml date with an empty fraction",
         bytesOf("<plist><date>2024-05-01T10:00:00.Z</date></plist>")},
        {"xml data that is not base64", bytesOf("<plist><data>AA*B</data></plist>")},
        {"xml data cut inside a byte", bytesOf("<plist><data>AAECA</data></plist>")},
        {"UTF-16 with an unpaired surrogate",
         Bytes{0xFF, 0xFE, '<', 0,   's', 0,    't',  0,   'r', 0,   'i', 0,   'n',
               0,    'g',  0,   '>', 0,   0x00, 0xD8, '<', 0,   '/', 0,   's', 0,
               't',  0,    'r', 0,   'i', 0,    'n',  0,   'g', 0,   '>', 0}},
        {"UTF-16 cut inside a unit",
         Bytes{0xFF, 0xFE, '<', 0, 't', 0, 'r', 0, 'u', 0, 'e', 0, '/', 0, '>', 0, 0x20}},
        {"UTF-32 beyond U+10FFFF", Bytes{0xFF, 0xFE, 0, 0, '<', 0, 0, 0, 0, 0, 0x11, 0}},
    };
    // Refusal means an empty optional for each case; a partly decoded value, an exception or a
    // crash would all fail the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PropertyList::fromBytes(c.bytes).has_value());
    }
}

// The counterpart of the expanding case above: the decoder's limit on shared objects must not turn
// away ordinary sharing.
TEST(PropertyListDecoding, SharedObjectsWithinBoundsAreRead) {
    // One string referred to a thousand times, as writers that share equal objects produce.
    Bytes array = {0xAF, 0x11, 0x03, 0xE8};
    // The count 0x03E8 is 1000, so the array needs that many one-byte references, each naming
    // object 1. The list has two objects but 1001 values once expanded.
    array.insert(array.end(), 1000, 1);
    std::optional<PropertyList> v = PropertyList::fromBytes(binaryList({array, {0x51, 'x'}}));
    ASSERT_TRUE(v);
    ASSERT_EQ(v->count(), 1000u);
    EXPECT_TRUE(v->arrayValue()->back() == PropertyList("x"));
}

TEST(PropertyListDecoding, NestingLimitIsExact) {
    // The root is depth 0: kMaxDepth + 1 nested arrays are the deepest list allowed.
    const PropertyList deepest = nestedArrays(PropertyList::kMaxDepth + 1);
    // The depth of the innermost array is one less than the number of levels, so this list ends
    // exactly at depth kMaxDepth. Writer and reader have to agree on the limit, or a list could be
    // written that can't be read back.
    std::optional<Bytes> bytes = deepest.toBinary();
    ASSERT_TRUE(bytes);
    std::optional<PropertyList> back = PropertyList::fromBytes(*bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == deepest);
    // One level more already fails in the writer, which returns nothing instead of bytes that
    // fromBytes would refuse.
    EXPECT_FALSE(nestedArrays(PropertyList::kMaxDepth + 2).toBinary().has_value());

    // A binary list far deeper than libplist's stack allows reads as damaged, not as a crash.
    std::vector<Bytes> chain;
    const uint32_t levels = 200000;
    // Makes 199,999 arrays, each holding only a reference to the next. The condition stops one
    // short so that the last reference, to index 199,999, finds the empty array added after the
    // loop.
    for (uint32_t i = 0; i + 1 < levels; ++i) {
        Bytes array = {0xA1};
        // The indexes outgrow two bytes (65,535), so references are 4 bytes wide. This width has
        // to match the reference size given to binaryList below.
        appendBigEndian(array, i + 1, 4);
        chain.push_back(array);
    }
    chain.push_back({0xA0});
    const Bytes deep = binaryList(chain, 4);
    EXPECT_FALSE(PropertyList::fromBytes(deep).has_value());
}

TEST(PropertyListEncoding, WritesEveryValueAndRefusesOnlyNestingTooDeep) {
    // What libplist refused to write, or changed, is written and read back exactly.
    struct Case {
        const char* name;
        PropertyList value;
    };
    // ED A0 80 is the surrogate U+D800 written in UTF-8's three-byte pattern, which is not valid
    // UTF-8 and must still come back unchanged. The one-byte string has bytes that also form valid
    // UTF-8, so its flag is what tells the two readings apart. The not-a-number date goes through
    // the == below like the others, so equality must hold for it too.
    const Case cases[] = {
        {"NUL in a string", PropertyList("a\0b"s)},
        {"NUL in a key", PropertyList::dictionary().set("a\0b"s, 1)},
        {"bytes that are not UTF-8", PropertyList("\xff\xfe"s)},
        {"unpaired surrogate", PropertyList("a\xed\xa0\x80z"s)},
        {"UTF-8 read from a one-byte string", PropertyList::oneByteString("caf\xc3\xa9")},
        {"largest unsigned integer", PropertyList(UINT64_MAX)},
        {"date in year 0", PropertyList(Date{-63114076800.0})},
        {"date in 4001", PropertyList(Date{63113904000.0})},
        {"half a second before 2001", PropertyList(Date{-0.5})},
        {"not-a-number date", PropertyList(Date{std::numeric_limits<double>::quiet_NaN()})},
        {"single real", PropertyList::singleReal(0.7f)},
        {"UID", PropertyList::uid(uint64_t{1} << 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Bytes> bytes = c.value.toBinary();
        ASSERT_TRUE(bytes);
        std::optional<PropertyList> back = PropertyList::fromBytes(*bytes);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == c.value) << back->description();
        // The two flags are compared separately, so losing one fails here even if == takes no
        // account of it.
        EXPECT_EQ(back->isOneByteString(), c.value.isOneByteString());
        EXPECT_EQ(back->isSingleReal(), c.value.isSingleReal());
        // Encoding the decoded value again must give identical bytes, which means that nothing
        // affecting the output was lost on the way.
        EXPECT_EQ(back->toBinary(), bytes);
    }
    EXPECT_FALSE(nestedArrays(PropertyList::kMaxDepth + 2).toBinary().has_value());
    // Containers of different kinds count towards the same limit: the dictionary is at depth 0,
    // the array at 1 and the nested arrays run from 2 to kMaxDepth + 1, one too deep.
    EXPECT_FALSE(PropertyList::dictionary()
                     .set("a", PropertyList::array().append(nestedArrays(PropertyList::kMaxDepth)))
                     .toBinary()
                     .has_value());
}

// The text is compared to the last space. Dictionary keys come out sorted, not in the order they
// were set, and a nested container's opening bracket follows its own indentation, hence the wide
// gap after "=". Reals print with up to 16 significant digits, so 0.1 + 0.2 shows as 0.3 and not
// 0.30000000000000004; single reals use 7.
TEST(PropertyListText, PrintsAsTheDevicesDefaultsDoes) {
    // Bytes 0 to 99, so each printed byte tells its position. The abbreviated form shows the first
    // 16 and the last 8: the tail starts with 5c, which is 92. The case with 24 bytes is still
    // printed in full.
    Bytes hundred(100);
    for (size_t i = 0; i < hundred.size(); ++i)
        hundred[i] = static_cast<uint8_t>(i);
    struct Case {
        const char* name;
        PropertyList value;
        std::string text;
    };
    // A string goes without quotes only if it is not empty and holds nothing but ASCII letters and
    // digits; one dot, underscore or dollar is enough to need them, and so is the minus of a
    // negative number. Dates drop their fraction towards the earlier second, so -0.5 prints as
    // 23:59:59 on the last day of 2000. Calendar days switch at Unix second -12219292800: that is
    // 1582-10-15, and one second earlier is 1582-10-04.
    const Case cases[] = {
        {"settings domain",
         PropertyList::dictionary()
             .set("toggleLumiora", true)
             .set("totalPages", 2)
             .set("imageArray", PropertyList::array().append("Wallpaper0").append("Wallpaper1")),
         "{\n    imageArray =     (\n        Wallpaper0,\n        Wallpaper1\n    );\n"
         "    toggleLumiora = 1;\n    totalPages = 2;\n}"},
        {"empty dictionary", PropertyList::dictionary(), "{\n}"},
        {"empty array", PropertyList::array(), "(\n)"},
        {"nested empties", PropertyList::dictionary().set("a", PropertyList::array()),
         "{\n    a =     (\n    );\n}"},
        {"dictionaries in an array inside a dictionary",
         PropertyList::dictionary().set(
             "persistentApps",
             PropertyList::array()
                 .append(PropertyList::dictionary().set("GUID", 1).set(
                     "tile-data", PropertyList::dictionary().set("file-label", "Safari")))
                 .append(PropertyList::dictionary().set("GUID", 2))),
         "{\n"
         "    persistentApps =     (\n"
         "                {\n"
         "            GUID = 1;\n"
         "            \"tile-data\" =             {\n"
         "                \"file-label\" = Safari;\n"
         "            };\n"
         "        },\n"
         "                {\n"
         "            GUID = 2;\n"
         "        }\n"
         "    );\n"
         "}"},
        {"array in an array", PropertyList::array().append(PropertyList::array().append(1)),
         "(\n        (\n        1\n    )\n)"},
        {"dictionary in array",
         PropertyList::array().append(PropertyList::dictionary().set("k", 0)),
         "(\n        {\n        k = 0;\n    }\n)"},
        {"false", false, "0"},
        {"true", true, "1"},
        {"positive integer", 12, "12"},
        {"negative integer", -1, "\"-1\""},
        {"largest unsigned integer", PropertyList(UINT64_MAX), "18446744073709551615"},
        {"non-integral real", 624858776.484993, "\"624858776.484993\""},
        {"real beyond 16 digits", 0.1 + 0.2, "\"0.3\""},
        {"real of 16 digits", 635665569.6819431, "\"635665569.6819431\""},
        {"large real with an exponent", 1e16, "\"1e+16\""},
        {"whole real", 3.0, "3"},
        {"negative whole real", -3.0, "\"-3\""},
        {"single real", PropertyList::singleReal(0.7f), "\"0.7\""},
        {"single real of 7 digits", PropertyList::singleReal(1.0f / 3), "\"0.3333333\""},
        {"infinity", std::numeric_limits<double>::infinity(), "inf"},
        {"negative infinity", -std::numeric_limits<double>::infinity(), "\"-inf\""},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "nan"},
        {"not a number with its sign bit", -std::numeric_limits<double>::quiet_NaN(), "nan"},
        {"single infinity", PropertyList::singleReal(-std::numeric_limits<float>::infinity()),
         "\"-inf\""},
        {"plain string", "Wallpaper0", "Wallpaper0"},
        {"reverse-DNS name", "com.apple.Safari", "\"com.apple.Safari\""},
        {"locale", "zh_CN:CN", "\"zh_CN:CN\""},
        {"path", "/var/mobile", "\"/var/mobile\""},
        {"line comment opener", "//x", "\"//x\""},
        {"block comment opener", "/*x", "\"/*x\""},
        {"dollar", "$archiver", "\"$archiver\""},
        {"dollar inside", "CF$UID", "\"CF$UID\""},
        {"plus", "a+b", "\"a+b\""},
        {"underscore", "_x", "\"_x\""},
        {"letters and digits only", "Page1", "Page1"},
        {"string with a space", "Page 1", "\"Page 1\""},
        {"empty string", "", "\"\""},
        {"escapes", "say \"hi\"\\\n\tend", "\"say \\\"hi\\\"\\\\\\n\\tend\""},
        {"control characters", "a\x01\x7fz", "\"a\\U0001\\U007fz\""},
        {"non-ASCII as UTF-16 escapes", "Safari\xe6\xb5\x8f\xe8\xa7\x88\xe5\x99\xa8",
         "\"Safari\\U6d4f\\U89c8\\U5668\""},
        {"outside the basic plane as a pair", "\xf0\x9f\x98\x80", "\"\\Ud83d\\Ude00\""},
        {"unpaired surrogate", "a\xed\xa0\x80", "\"a\\Ud800\""},
        {"byte that is not UTF-8", "caf\xe9", "\"caf\\U00e9\""},
        {"UTF-8 read from a one-byte string", PropertyList::oneByteString("\xc3\xa9"),
         "\"\\U00c3\\U00a9\""},
        {"quoted keys", PropertyList::dictionary().set("bundle-identifier", "com.apple.Safari"),
         "{\n    \"bundle-identifier\" = \"com.apple.Safari\";\n}"},
        {"short data", Bytes{0x0a, 0x0b, 0x0c, 0x0d, 0x0e}, "{length = 5, bytes = 0x0a0b0c0d0e}"},
        {"24 bytes of data, in full", Bytes(hundred.begin(), hundred.begin() + 24),
         "{length = 24, bytes = 0x000102030405060708090a0b0c0d0e0f1011121314151617}"},
        {"100 bytes of data, abbreviated", hundred,
         "{length = 100, bytes = 0x00010203 04050607 08090a0b 0c0d0e0f ... 5c5d5e5f 60616263 }"},
        {"empty data", Bytes{}, "{length = 0, bytes = 0x}"},
        {"date", unixSeconds(1714557600, 999999), "\"2024-05-01 10:00:00 +0000\""},
        {"date before 1970", unixSeconds(-1, 500000), "\"1969-12-31 23:59:59 +0000\""},
        {"distant past, in the Julian calendar", Date{-63114076800.0},
         "\"0001-01-01 00:00:00 +0000\""},
        {"first day of the Gregorian calendar", unixSeconds(-12219292800),
         "\"1582-10-15 00:00:00 +0000\""},
        {"last second of the Julian calendar", unixSeconds(-12219292801),
         "\"1582-10-04 23:59:59 +0000\""},
        {"Julian leap day of 1500", unixSeconds(-14825894400), "\"1500-02-29 00:00:00 +0000\""},
        {"distant future", Date{63113904000.0}, "\"4001-01-01 00:00:00 +0000\""},
        {"half a second before 2001", Date{-0.5}, "\"2000-12-31 23:59:59 +0000\""},
        {"UID", PropertyList::uid(7), "\"<CFKeyedArchiverUID>{value = 7}\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.description(), c.text);
    }
}

TEST(PropertyListValue, TypedAccessorsAnswerOnlyForTheirType) {
    // One value for each of eight types; both containers hold exactly one item, so that count()
    // can be told apart from the 0 that the other types give.
    const PropertyList values[] = {true,
                                   7,
                                   1.5,
                                   "s",
                                   Bytes{1},
                                   unixSeconds(5),
                                   PropertyList::array().append(1),
                                   PropertyList::dictionary().set("k", 1)};
    for (const PropertyList& v : values) {
        SCOPED_TRACE(v.description());
        const auto t = v.type();
        // Each accessor must answer exactly when the type is its own. The integer 7 gives no real
        // and the boolean no integer, so callers can't lean on conversions.
        EXPECT_EQ(v.boolValue().has_value(), t == PropertyList::Type::Boolean);
        EXPECT_EQ(v.integerValue().has_value(), t == PropertyList::Type::Integer);
        EXPECT_EQ(v.realValue().has_value(), t == PropertyList::Type::Real);
        EXPECT_EQ(v.stringValue() != nullptr, t == PropertyList::Type::String);
        EXPECT_EQ(v.dataValue() != nullptr, t == PropertyList::Type::Data);
        EXPECT_EQ(v.dateValue().has_value(), t == PropertyList::Type::Date);
        EXPECT_EQ(v.arrayValue() != nullptr, t == PropertyList::Type::Array);
        EXPECT_EQ(v.dictionaryValue() != nullptr, t == PropertyList::Type::Dictionary);
        // Asking a value that is no dictionary for a key gives null instead of throwing, unlike
        // the builders, which do throw.
        EXPECT_EQ(v.valueForKey("k") != nullptr, t == PropertyList::Type::Dictionary);
        EXPECT_EQ(v.count(),
                  t == PropertyList::Type::Array || t == PropertyList::Type::Dictionary ? 1u : 0u);
    }
    // Values of different types never compare equal, even where C++ would convert.
    EXPECT_FALSE(PropertyList(1) == PropertyList(true));
    EXPECT_FALSE(PropertyList(1) == PropertyList(1.0));
    EXPECT_FALSE(PropertyList(0) == PropertyList(false));
    // Integers of different C++ widths are the same value once stored, with the sign kept when the
    // narrow one is widened.
    EXPECT_TRUE(PropertyList(int16_t{-3}) == PropertyList(int64_t{-3}));
    // A default-constructed list is the boolean false, not an empty or null state.
    EXPECT_EQ(PropertyList().boolValue(), false);
}

// Values behave as if each copy had its own contents: changing a copy, by adding, replacing or
// removing, must not show through in the value it came from.
TEST(PropertyListValue, CopiesAreIndependentOfLaterChanges) {
    PropertyList original = PropertyList::array().append("a");
    PropertyList copy = original;
    copy.append("b");
    EXPECT_EQ(original.count(), 1u);
    EXPECT_EQ(copy.count(), 2u);

    PropertyList dict = PropertyList::dictionary().set("k", 1);
    PropertyList dictCopy = dict;
    dictCopy.set("k", 2);
    // remove() reports whether the key was there, so the second call on the same key gives false
    // and changes nothing.
    EXPECT_TRUE(dictCopy.remove("k"));
    EXPECT_FALSE(dictCopy.remove("k"));
    // Still 1, though the copy has meanwhile replaced the entry with 2 and then removed it.
    EXPECT_EQ(dict.valueForKey("k")->integerValue(), 1);
    EXPECT_EQ(dictCopy.count(), 0u);

    // set() replaces.
    dict.set("k", "new");
    EXPECT_EQ(*dict.valueForKey("k")->stringValue(), "new");
}

// Calling a builder on a value of another type is a programming error and throws std::logic_error;
// the value is not turned into a container to make the call fit.
TEST(PropertyListValue, BuildersRefuseTheWrongType) {
    PropertyList number = 5;
    EXPECT_THROW(number.append(1), std::logic_error);
    EXPECT_THROW(number.set("k", 1), std::logic_error);
    EXPECT_THROW(number.remove("k"), std::logic_error);
    PropertyList list = PropertyList::array();
    // Being a container is not enough: set() needs a dictionary and refuses an array.
    EXPECT_THROW(list.set("k", 1), std::logic_error);
    // The three refused calls have left the number as it was.
    EXPECT_TRUE(number == PropertyList(5));
}

TEST(PropertyListFile, ReadsThroughTheDeviceRoot) {
    TemporaryDeviceRoot root;
    const PropertyList filter = PropertyList::dictionary().set(
        "Filter", PropertyList::dictionary().set(
                      "Bundles", PropertyList::array().append("com.apple.springboard")));
    // writeFile() and readFromFile() are given the same device path, so the test passes only if
    // both place it under the temporary root.
    root.writeFile("/var/jb/Library/MobileSubstrate/DynamicLibraries/Lumiora.plist",
                   *filter.toBinary());
    std::optional<PropertyList> read = PropertyList::readFromFile(
        "/var/jb/Library/MobileSubstrate/DynamicLibraries/Lumiora.plist");
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == filter);

    EXPECT_FALSE(PropertyList::readFromFile("/var/jb/missing.plist"));
    // The ".." component leads above the device root, and a path that does so gives nothing.
    EXPECT_FALSE(PropertyList::readFromFile(
        "/../" + root.path() + "/var/jb/Library/MobileSubstrate/DynamicLibraries/Lumiora.plist"));
    EXPECT_FALSE(PropertyList::readFromFile("/var/jb")); // a directory
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // read therefore has to come back with nothing instead of hanging the test.
    ASSERT_EQ(::mkfifo(root.host("/var/jb/fifo.plist").c_str(), 0644), 0);
    EXPECT_FALSE(PropertyList::readFromFile("/var/jb/fifo.plist"));
    // The header is right but no trailer follows, so the file is found and read, and it is the
    // decoding that fails; the caller sees the same empty result as for a missing file.
    root.writeFile("/damaged.plist", bytesOf("bplist00 and then nothing"));
    EXPECT_FALSE(PropertyList::readFromFile("/damaged.plist"));
}

} // namespace
