// The values that real settings files hold and that the store must keep as they are: read,
// printed, and written back by an unrelated write with every other object's bytes unchanged.
// fixtures/device-values.plist is written by Python's plistlib (fixtures/make_fixtures.py).
#include <Foundation/Preferences.h>

#include <testing/HostFiles.h>
#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using testsupport::TemporaryDeviceRoot;

using namespace std::string_literals;
using Bytes = PropertyList::Bytes;
using Date = PropertyList::Date;

namespace {

// The domain name and the file path below must stay in step: the tests put raw bytes at kFile and
// then ask the store for kDomain.
constexpr const char* kDomain = "com.zentrova.LumioraPrefs";
const std::string kFile = std::string(Preferences::kDirectory) + "/com.zentrova.LumioraPrefs.plist";

// A missing fixture is recorded with EXPECT, since ASSERT cannot be used in a function that
// returns a value. The caller then gets empty bytes and stops at its own check of the parsed list.
Bytes fixture(const std::string& name) {
    const std::optional<std::string> bytes =
        testsupport::readHostFile(std::string(FOUNDATION_FIXTURES) + "/" + name);
    EXPECT_TRUE(bytes) << name;
    return bytes ? Bytes(bytes->begin(), bytes->end()) : Bytes();
}

// Reads `size` bytes from `at`, most significant first: 0x01 0x2C gives 1 * 256 + 44 = 300. The
// caller keeps the range inside `b` and `size` at 8 or less, because further bytes would push the
// first ones out of the result.
uint64_t bigEndian(const Bytes& b, size_t at, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v = (v << 8) | b[at + i];
    return v;
}

// The bytes of each scalar object of a binary list (containers aside: their references change
// whenever an object is added), found through the offset table; each object ends where the
// next one starts.
std::multiset<Bytes> scalarObjects(const Bytes& list) {
    // The last 32 bytes of a binary list are its trailer: byte 6 is the width of a table entry,
    // bytes 8 to 15 the object count and bytes 24 to 31 where the offset table starts. A list
    // shorter than 32 bytes would wrap the subtraction, so callers parse the list first.
    const size_t trailer = list.size() - 32;
    const size_t offsetSize = list[trailer + 6];
    const uint64_t count = bigEndian(list, trailer + 8, 8);
    const uint64_t table = bigEndian(list, trailer + 24, 8);
    std::vector<uint64_t> offsets;
    for (uint64_t i = 0; i < count; ++i)
        offsets.push_back(bigEndian(list, table + i * offsetSize, offsetSize));
    // The table is in object-number order, which need not be file order. Sorting makes the next
    // offset the end of the current object.
    std::sort(offsets.begin(), offsets.end());
    std::multiset<Bytes> objects;
    for (size_t i = 0; i < offsets.size(); ++i) {
        // The last object has no successor and ends where the offset table begins.
        const uint64_t end = i + 1 < offsets.size() ? offsets[i + 1] : table;
        // The high half of the first byte is the object's kind: 0xA is an array and 0xD a
        // dictionary, so 0xD5 is left out while the string marker 0x55 is kept.
        const uint8_t kind = list[offsets[i]] >> 4;
        if (kind != 0xA && kind != 0xD)
            objects.insert(Bytes(list.begin() + offsets[i], list.begin() + end));
    }
    return objects;
}

// The list of `objects` (object 0 on top) with one-byte offsets and references.
Bytes binaryList(const std::vector<Bytes>& objects) {
    // The header is eight bytes, so object 0 starts at offset 8. Offsets are cut to one byte,
    // which limits the objects to lists whose table starts at 255 or below; invalidTextList has 71
    // bytes of objects and its table starts at 79.
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint8_t> offsets;
    for (const Bytes& o : objects) {
        offsets.push_back(static_cast<uint8_t>(out.size()));
        out.insert(out.end(), o.begin(), o.end());
    }
    const uint8_t table = static_cast<uint8_t>(out.size());
    out.insert(out.end(), offsets.begin(), offsets.end());
    // The trailer opens with six zero bytes, then the width of an offset and the width of a
    // reference, both 1.
    out.insert(out.end(), 6, 0);
    out.push_back(1);
    out.push_back(1);
    // Three eight-byte big-endian numbers close the trailer: the object count, the top object's
    // number (0) and the table's offset. scalarObjects reads the first and the third back.
    for (uint64_t v : {uint64_t(objects.size()), uint64_t{0}, uint64_t{table}})
        for (int k = 7; k >= 0; --k)
            out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return out;
}

// What libplist lost or refused, laid out by hand: strings that are not valid text and a
// four-byte real, as the device's own files hold them.
Bytes invalidTextList() {
    // 0xD5 is a dictionary of five pairs: references 1 to 5 are the keys and 6 to 10 their values
    // in the same order, so "float" (1) goes with the real (6) and "utf8InAscii" (5) with the last
    // string (10). Inserting an object in the middle means renumbering these references.
    return binaryList({
        {0xD5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {0x55, 'f', 'l', 'o', 'a', 't'},
        {0x55, 'l', 'a', 't', 'i', 'n'},
        {0x53, 'n', 'u', 'l'},
        {0x59, 's', 'u', 'r', 'r', 'o', 'g', 'a', 't', 'e'},
        {0x5B, 'u', 't', 'f', '8', 'I', 'n', 'A', 's', 'c', 'i', 'i'},
        {0x22, 0x3f, 0x33, 0x33, 0x33}, // 0.7f
        {0x54, 'c', 'a', 'f', 0xe9},    // a Latin-1 byte in a one-byte string
        {0x53, 'a', 0, 'b'},            // a NUL inside
        {0x62, 0x00, 0x61, 0xd8, 0x00}, // "a" and an unpaired high surrogate
        {0x52, 0xc3, 0xa9},             // UTF-8 bytes in a one-byte string
    });
}

// GoogleTest builds a new fixture object for each test, so no test sees a file left by another.
// Within one test the loops share `root`, and each round overwrites the domain's file.
class SettingsFidelity : public ::testing::Test {
protected:
    // Puts `file` in place as the domain's file, writes one unrelated key through the store and
    // returns the file the store wrote.
    Bytes rewrittenByAnUnrelatedWrite(const Bytes& file) {
        root.writeFile(kFile, file);
        // The store is created after the file is in place, so it starts from these bytes. If no
        // file can be read back the result is empty, which the callers check before using it.
        Preferences prefs;
        EXPECT_TRUE(prefs.setValue("unrelated", 1, kDomain));
        return root.readFile(kFile).value_or(Bytes{});
    }

    TemporaryDeviceRoot root;
};

TEST_F(SettingsFidelity, ReadsAndPrintsEachValueTheDeviceWrites) {
    const std::optional<PropertyList> read =
        PropertyList::fromBytes(fixture("device-values.plist"));
    ASSERT_TRUE(read);
    // `printed` is the description of the value alone, without a key or a trailing semicolon.
    struct Case {
        const char* key;
        PropertyList value;
        std::string printed;
    };
    // 9223372036854775852 is 2^63 + 44, just past int64_t. Dates count seconds from 2001-01-01
    // UTC, and the printed second is rounded down: -0.5 shows 23:59:59 of the day before, where
    // cutting towards zero would show midnight. The UID 2^40 needs more than four bytes.
    const Case cases[] = {
        {"unsignedMax", PropertyList(UINT64_MAX), "18446744073709551615"},
        {"aboveInt64", PropertyList(uint64_t{9223372036854775852u}), "9223372036854775852"},
        {"distantPast", Date{-63114076800.0}, "\"0001-01-01 00:00:00 +0000\""},
        {"distantFuture", Date{63113904000.0}, "\"4001-01-01 00:00:00 +0000\""},
        {"before1901", Date{-4165344000.0}, "\"1869-01-03 00:00:00 +0000\""},
        {"fraction", Date{706326020.8046419620513916}, "\"2023-05-21 01:40:20 +0000\""},
        {"halfSecondBefore2001", Date{-0.5}, "\"2000-12-31 23:59:59 +0000\""},
        {"wideUid", PropertyList::uid(uint64_t{1} << 40),
         "\"<CFKeyedArchiverUID>{value = 1099511627776}\""},
        {"totalPages", 3, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const PropertyList* v = read->valueForKey(c.key);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(*v == c.value) << v->description();
        EXPECT_EQ(v->description(), c.printed);
    }
    // The largest unsigned value does not fit the signed read, which must report nothing instead
    // of wrapping to -1.
    EXPECT_EQ(read->valueForKey("unsignedMax")->integerValue(), std::nullopt);
    const PropertyList* archive = read->valueForKey("archiveInline");
    ASSERT_NE(archive, nullptr);
    // Follows the archive's own links: "root" under "$top" is UID 1, so the object is entry 1 of
    // "$objects", and its "$class" is UID 2. Both must come back as UIDs, not as plain integers.
    EXPECT_TRUE(*archive->valueForKey("$top")->valueForKey("root") == PropertyList::uid(1));
    const PropertyList& object = archive->valueForKey("$objects")->arrayValue()->at(1);
    EXPECT_TRUE(*object.valueForKey("$class") == PropertyList::uid(2));
    // The archive stored as data reads as a list of its own, UIDs and all.
    const std::optional<PropertyList> inner =
        PropertyList::fromBytes(*read->valueForKey("archive")->dataValue());
    ASSERT_TRUE(inner);
    EXPECT_TRUE(*inner == *archive);
}

TEST_F(SettingsFidelity, WritesWhatItReadAsTheDevicesWriterDid) {
    // Our writer lays a list out as plistlib does, so the file comes back byte for byte.
    for (const Bytes& file : {fixture("device-values.plist"), invalidTextList()}) {
        const std::optional<PropertyList> read = PropertyList::fromBytes(file);
        ASSERT_TRUE(read);
        // Comparing the bytes is stricter than comparing values: object order, integer widths and
        // string encodings all have to match as well.
        EXPECT_EQ(read->toBinary(), file) << read->description();
    }
}

TEST_F(SettingsFidelity, AnUnrelatedWriteKeepsEveryOtherObject) {
    for (const Bytes& file : {fixture("device-values.plist"), invalidTextList()}) {
        const PropertyList before = *PropertyList::fromBytes(file);
        const Bytes written = rewrittenByAnUnrelatedWrite(file);
        const std::optional<PropertyList> after = PropertyList::fromBytes(written);
        ASSERT_TRUE(after);
        // The expected list is built on a copy, because `before` is const. This compares the
        // meaning; the byte comparison below covers the encoding, which equal values could still
        // differ in.
        EXPECT_TRUE(*after == PropertyList(before).set("unrelated", 1)) << after->description();
        // Each scalar object of the old file is in the new one, byte for byte ("unrelated" and
        // 1 are the only new ones).
        std::multiset<Bytes> added = scalarObjects(written);
        // Each old object found is struck off `added`, so what remains at the end is what the
        // write brought in.
        for (const Bytes& object : scalarObjects(file)) {
            auto it = added.find(object);
            EXPECT_NE(it, added.end())
                << "lost object of " << object.size() << " bytes, marker " << int(object[0]);
            // Erasing by iterator removes a single occurrence. Two equal objects in the old file
            // therefore need two in the new one; erasing by value would hide the loss of a
            // duplicate.
            if (it != added.end()) added.erase(it);
        }
        // 0x59 marks a one-byte string of nine characters and 0x10 a one-byte integer. An extra
        // object left here means that the write re-encoded or added something else.
        EXPECT_EQ(added, (std::multiset<Bytes>{{0x59, 'u', 'n', 'r', 'e', 'l', 'a', 't', 'e', 'd'},
                                               {0x10, 0x01}}));
    }
}

TEST_F(SettingsFidelity, TextThatIsNotValidIsKeptAndShownWithEscapes) {
    const std::optional<PropertyList> read = PropertyList::fromBytes(invalidTextList());
    ASSERT_TRUE(read);
    // Characters outside ASCII and the NUL print as \U and four hex digits. The bytes 0xC3 0xA9
    // show as two characters, U+00C3 and U+00A9, and are not joined into one as UTF-8 would have
    // it. The four-byte real prints as 0.7, without the digits that widening it to a double would
    // expose.
    EXPECT_EQ(read->description(), "{\n"
                                   "    float = \"0.7\";\n"
                                   "    latin = \"caf\\U00e9\";\n"
                                   "    nul = \"a\\U0000b\";\n"
                                   "    surrogate = \"a\\Ud800\";\n"
                                   "    utf8InAscii = \"\\U00c3\\U00a9\";\n"
                                   "}");
    EXPECT_TRUE(read->valueForKey("float")->isSingleReal());
    // The `s` suffix gives the literal its full length of three; a plain C string would end at the
    // NUL and compare as "a".
    EXPECT_EQ(*read->valueForKey("nul")->stringValue(), "a\0b"s);
    EXPECT_TRUE(read->valueForKey("utf8InAscii")->isOneByteString());
    // Such a domain stays writable, and what it held is still there afterwards.
    EXPECT_FALSE(rewrittenByAnUnrelatedWrite(invalidTextList()).empty());
    // A new store reads the file that the previous line rewrote, so this compares the value on
    // disk with the one parsed from the original bytes.
    EXPECT_TRUE(Preferences().copyValue("latin", kDomain) == *read->valueForKey("latin"));
}

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A domain's XML file holding `key` = `item` beside nothing else.
std::string xmlDomain(const std::string& key, const std::string& item,
                      const std::string& encoding = "UTF-8") {
    // `encoding` changes the declaration and not the bytes: the text must still go through
    // wideWithMark to become UTF-16 or UTF-32. `key` and `item` go in unescaped, so `item` can be
    // a whole element.
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>" +
           key + "</key>\n\t" + item + "\n</dict>\n</plist>\n";
}

// ASCII `text` in UTF-16 or UTF-32, little-endian, after a byte-order mark.
Bytes wideWithMark(const std::string& text, size_t width) {
    // The UTF-32 mark starts with the two bytes of the UTF-16 mark, so a reader has to look at all
    // four to tell them apart. The padding suits ASCII only: 'n' becomes 6E 00, or 6E 00 00 00 at
    // width 4.
    Bytes out = width == 2 ? Bytes{0xFF, 0xFE} : Bytes{0xFF, 0xFE, 0, 0};
    for (char c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.insert(out.end(), width - 1, 0);
    }
    return out;
}

// The file comes from PropertyList's own writer, so the binary cases below test writer and reader
// together, while the XML cases start from text written by hand.
Bytes binaryDomain(const std::string& key, const PropertyList& value) {
    return *PropertyList::dictionary().set(key, value).toBinary();
}

bool sameValue(const PropertyList& a, const PropertyList& b) {
    // NaN is unequal to itself, so two NaNs are matched here before == is tried. The width is
    // compared too, so that a four-byte real that comes back as eight bytes counts as a change.
    const std::optional<double> x = a.realValue(), y = b.realValue();
    if (x && y && std::isnan(*x)) return std::isnan(*y) && a.isSingleReal() == b.isSingleReal();
    return a == b && a.isSingleReal() == b.isSingleReal();
}

TEST_F(SettingsFidelity, EachValueReadsSurvivesAnotherWriteAndPrintsAsTheDevice) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Bytes file;
        std::string key;
        PropertyList value;
        std::string line; // as `defaults read` prints the domain
    };
    // In these lines text made of letters and digits alone prints bare, and a minus sign, point,
    // space, dollar sign or underscore brings quotes: inf is bare but "-inf" is quoted. Doubles
    // print up to 16 significant digits (635665569.6819431) and four-byte reals up to seven
    // (0.3333333). The earliest date is 0000-12-30 in XML and prints as 0001-01-01, two days apart
    // because the printed form uses the Julian calendar.
    const Case cases[] = {
        {"xml largest unsigned", bytesOf(xmlDomain("n", "<integer>18446744073709551615</integer>")),
         "n", PropertyList(UINT64_MAX), "n = 18446744073709551615;"},
        {"xml just above signed", bytesOf(xmlDomain("n", "<integer>9223372036854775852</integer>")),
         "n", PropertyList(uint64_t{9223372036854775852u}), "n = 9223372036854775852;"},
        {"xml smallest signed", bytesOf(xmlDomain("n", "<integer>-9223372036854775808</integer>")),
         "n", INT64_MIN, "n = \"-9223372036854775808\";"},
        {"xml date before 1901", bytesOf(xmlDomain("d", "<date>1869-01-03T00:00:00Z</date>")), "d",
         Date{-4165344000.0}, "d = \"1869-01-03 00:00:00 +0000\";"},
        {"xml date after 2106", bytesOf(xmlDomain("d", "<date>2199-08-20T00:00:00Z</date>")), "d",
         Date{6268233600.0}, "d = \"2199-08-20 00:00:00 +0000\";"},
        {"xml distant future", bytesOf(xmlDomain("d", "<date>4001-01-01T00:00:00Z</date>")), "d",
         Date{63113904000.0}, "d = \"4001-01-01 00:00:00 +0000\";"},
        {"xml distant past, printed in the Julian calendar",
         bytesOf(xmlDomain("d", "<date>0000-12-30T00:00:00Z</date>")), "d", Date{-63114076800.0},
         "d = \"0001-01-01 00:00:00 +0000\";"},
        {"xml date with its fraction",
         bytesOf(xmlDomain("d", "<date>2023-05-21T01:40:20.8046419620513916Z</date>")), "d",
         Date{706326020.8046419620513916}, "d = \"2023-05-21 01:40:20 +0000\";"},
        {"utf-16 xml", wideWithMark(xmlDomain("name", "<string>Page 1</string>", "UTF-16"), 2),
         "name", "Page 1", "name = \"Page 1\";"},
        {"utf-32 xml",
         wideWithMark(xmlDomain("n", "<integer>18446744073709551615</integer>", "UTF-32"), 4), "n",
         PropertyList(UINT64_MAX), "n = 18446744073709551615;"},
        {"xml CF$UID dictionary is a UID",
         bytesOf(xmlDomain("root", "<dict><key>CF$UID</key><integer>3</integer></dict>")), "root",
         PropertyList::uid(3), "root = \"<CFKeyedArchiverUID>{value = 3}\";"},
        {"xml dollar key and value quoted",
         bytesOf(xmlDomain("$archiver", "<string>$null</string>")), "$archiver", "$null",
         "\"$archiver\" = \"$null\";"},
        {"xml real of 16 digits", bytesOf(xmlDomain("r", "<real>635665569.68194306</real>")), "r",
         635665569.68194306, "r = \"635665569.6819431\";"},
        {"xml minus infinity", bytesOf(xmlDomain("r", "<real>-infinity</real>")), "r", -kInfinity,
         "r = \"-inf\";"},
        {"binary real of 16 digits", binaryDomain("r", 635665569.68194306), "r", 635665569.68194306,
         "r = \"635665569.6819431\";"},
        {"binary four-byte real", binaryDomain("r", PropertyList::singleReal(1.0f / 3)), "r",
         PropertyList::singleReal(1.0f / 3), "r = \"0.3333333\";"},
        {"binary infinity", binaryDomain("r", kInfinity), "r", kInfinity, "r = inf;"},
        {"binary nan", binaryDomain("r", std::numeric_limits<double>::quiet_NaN()), "r",
         std::numeric_limits<double>::quiet_NaN(), "r = nan;"},
        {"binary distant past", binaryDomain("d", Date{-63114076800.0}), "d", Date{-63114076800.0},
         "d = \"0001-01-01 00:00:00 +0000\";"},
        {"binary largest unsigned", binaryDomain("n", PropertyList(UINT64_MAX)), "n",
         PropertyList(UINT64_MAX), "n = 18446744073709551615;"},
        {"binary key with underscore", binaryDomain("_x.y", "a-b"), "_x.y", "a-b",
         "\"_x.y\" = \"a-b\";"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile(kFile, c.file);
        // The value is read from the file as given, before any write, so a failure here lies in
        // reading and not in the rewrite tested further down.
        const std::optional<PropertyList> read = Preferences().copyValue(c.key, kDomain);
        ASSERT_TRUE(read);
        EXPECT_TRUE(sameValue(*read, c.value)) << read->description();
        const PropertyList domain(*Preferences().copyDomain(kDomain));
        // The whole domain is compared, so a second key or a changed indent fails as well as a
        // wrong value.
        EXPECT_EQ(domain.description(), "{\n    " + c.line + "\n}");

        // After a write of another key the file is binary; the binary reader finds the value.
        const Bytes written = rewrittenByAnUnrelatedWrite(c.file);
        // Stops the case when the file is missing or too short, since the next line takes eight
        // bytes from its start.
        ASSERT_GE(written.size(), 8u);
        EXPECT_EQ(std::string(written.begin(), written.begin() + 8), "bplist00");
        const std::optional<PropertyList> after = PropertyList::fromBytes(written);
        ASSERT_TRUE(after);
        // `kept` points into `after`, which has to outlive it.
        const PropertyList* kept = after->valueForKey(c.key);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(sameValue(*kept, c.value)) << kept->description();
        EXPECT_TRUE(*after->valueForKey("unrelated") == PropertyList(1));
    }
}

} // namespace
