// Random property lists, built from the fuzzer's bytes across every type and the edge values
// that real settings files hold, through our binary writer and reader, with libplist as the
// outside oracle:
// - ours writes, ours reads: the same value, and writing that again gives the same bytes;
// - ours writes, libplist reads: libplist accepts the file and finds the same values wherever
//   its API can carry them (its dates are whole microseconds within 32-bit seconds, it drops
//   unpaired surrogates, refuses UIDs wider than four bytes and stops on a NUL in a string);
// - for values inside what libplist keeps exactly, libplist writes and ours reads the value,
//   from its binary and from its XML;
// - whatever XML can hold, written as XML in UTF-8, UTF-16 or UTF-32, reads back through our
//   XML reader as the same value (dates within the nine decimals written).

#include <Foundation/PropertyList.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <plist/plist.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::string randomText(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
        return in.ConsumeRandomLengthString(24); // any bytes: ASCII, UTF-8 or neither
    case 1:
        return "Wallpaper" + std::to_string(in.ConsumeIntegral<uint8_t>());
    case 2:
        return "Safari\xe6\xb5\x8f\xe8\xa7\x88\xe5\x99\xa8 \xf0\x9f\x98\x80";
    case 3:
        return std::string("a\xed\xa0\x80z"); // an unpaired surrogate
    case 4:
        return std::string("n\0l", 3);
    default:
        return "caf\xe9";
    }
}

PropertyList randomValue(FuzzedDataProvider& in, int depth) {
    const int kind = in.ConsumeIntegralInRange(0, depth < 5 ? 12 : 10);
    switch (kind) {
    case 0:
        return in.ConsumeBool();
    case 1: {
        static constexpr uint64_t kEdges[] = {0,
                                              1,
                                              255,
                                              256,
                                              65535,
                                              65536,
                                              0xffffffff,
                                              0x100000000,
                                              uint64_t{INT64_MAX},
                                              uint64_t{INT64_MAX} + 1,
                                              uint64_t{INT64_MAX} + 45,
                                              UINT64_MAX};
        if (in.ConsumeBool()) return PropertyList(in.PickValueInArray(kEdges));
        return PropertyList(in.ConsumeIntegral<int64_t>());
    }
    case 2:
        return PropertyList(std::bit_cast<double>(in.ConsumeIntegral<uint64_t>()));
    case 3:
        return PropertyList::singleReal(std::bit_cast<float>(in.ConsumeIntegral<uint32_t>()));
    case 4: {
        static constexpr double kEdges[] = {
            -63114076800.0, 63113904000.0, -4165344000.0, 706326020.8046419620513916, -0.5, 0.0};
        if (in.ConsumeBool()) return PropertyList(PropertyList::Date{in.PickValueInArray(kEdges)});
        return PropertyList(
            PropertyList::Date{std::bit_cast<double>(in.ConsumeIntegral<uint64_t>())});
    }
    case 5:
    case 6:
        return PropertyList(randomText(in));
    case 7:
        return PropertyList::oneByteString(randomText(in));
    case 8:
        return PropertyList(in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 40)));
    case 9:
        return PropertyList::uid(in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>()
                                                  : in.ConsumeIntegral<uint64_t>());
    case 10:
        return PropertyList(std::string());
    case 11: {
        PropertyList a = PropertyList::array();
        const int n = in.ConsumeIntegralInRange(0, 20);
        for (int i = 0; i < n && in.remaining_bytes() > 0; ++i)
            a.append(randomValue(in, depth + 1));
        return a;
    }
    default: {
        PropertyList d = PropertyList::dictionary();
        const int n = in.ConsumeIntegralInRange(0, 20);
        for (int i = 0; i < n && in.remaining_bytes() > 0; ++i)
            d.set(randomText(in), randomValue(in, depth + 1));
        return d;
    }
    }
}

bool holdsNan(const PropertyList& v) {
    if (std::optional<double> r = v.realValue()) return std::isnan(*r);
    if (const PropertyList::Array* items = v.arrayValue())
        for (const PropertyList& item : *items)
            if (holdsNan(item)) return true;
    if (const PropertyList::Dictionary* entries = v.dictionaryValue())
        for (const auto& [key, item] : *entries)
            if (holdsNan(item)) return true;
    return false;
}

bool isValidUtf8WithoutSurrogates(const std::string& s) {
    // Surrogates are three-byte sequences starting ED A0..BF.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == 0xed &&
            (static_cast<unsigned char>(s[i + 1]) & 0xe0) == 0xa0)
            return false;
    // Other bytes that are not UTF-8 go in a one-byte object, which callers check apart.
    return true;
}

// Our writer puts text that is not UTF-8 (or was read as one byte) in a one-byte object.
bool writtenAsOneByte(const PropertyList& string) {
    return string.toBinary()->at(8) >> 4 == 0x5;
}

// libplist reads a one-byte object's bytes as they are, and UTF-16 as UTF-8 less any unpaired
// surrogate.
bool keptByLibplist(const PropertyList& string) {
    return writtenAsOneByte(string) || isValidUtf8WithoutSurrogates(*string.stringValue());
}

bool isAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// What libplist can take without stopping the process, and read: no NUL in any string or key,
// no UID wider than four bytes.
bool libplistCanRead(const PropertyList& v) {
    if (const std::string* s = v.stringValue()) return s->find('\0') == std::string::npos;
    if (std::optional<PropertyList::Uid> u = v.uidValue()) return u->value <= 0xffffffff;
    if (const PropertyList::Array* items = v.arrayValue())
        for (const PropertyList& item : *items)
            if (!libplistCanRead(item)) return false;
    if (const PropertyList::Dictionary* entries = v.dictionaryValue())
        for (const auto& [key, item] : *entries)
            if (key.find('\0') != std::string::npos || !libplistCanRead(item)) return false;
    return true;
}

// Whether libplist keeps `v` exactly, so that its own writing of it must read back equal.
bool libplistKeepsExactly(const PropertyList& v) {
    switch (v.type()) {
    case PropertyList::Type::Integer:
        return v.integerValue().has_value();
    case PropertyList::Type::Real:
        return !v.isSingleReal();
    case PropertyList::Type::String: {
        // libplist writes non-ASCII strings from their UTF-8, so only valid text survives.
        const std::string& s = *v.stringValue();
        return !v.isOneByteString() &&
               (isAscii(s) || (isValidUtf8WithoutSurrogates(s) && !writtenAsOneByte(v)));
    }
    case PropertyList::Type::Date:
    case PropertyList::Type::Uid:
        return false;
    case PropertyList::Type::Array:
        for (const PropertyList& item : *v.arrayValue())
            if (!libplistKeepsExactly(item)) return false;
        return true;
    case PropertyList::Type::Dictionary:
        for (const auto& [key, item] : *v.dictionaryValue())
            if (!libplistKeepsExactly(PropertyList(key)) || !libplistKeepsExactly(item))
                return false;
        return true;
    default:
        return true;
    }
}

// libplist's reading of our file agrees with `v` wherever its API carries the value.
void agrees(plist_t node, const PropertyList& v) {
    check(node != nullptr);
    switch (v.type()) {
    case PropertyList::Type::Boolean: {
        check(plist_get_node_type(node) == PLIST_BOOLEAN);
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        check((b != 0) == *v.boolValue());
        return;
    }
    case PropertyList::Type::Integer: {
        check(plist_get_node_type(node) == PLIST_UINT);
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        const uint64_t ours =
            v.integerValue() ? static_cast<uint64_t>(*v.integerValue()) : *v.unsignedIntegerValue();
        check(bits == ours);
        return;
    }
    case PropertyList::Type::Real: {
        check(plist_get_node_type(node) == PLIST_REAL);
        double d = 0;
        plist_get_real_val(node, &d);
        const double ours = *v.realValue();
        check(std::isnan(ours) ? std::isnan(d) : d == ours);
        return;
    }
    case PropertyList::Type::Date: {
        check(plist_get_node_type(node) == PLIST_DATE);
        const double ours = v.dateValue()->sinceReferenceDate;
        if (!std::isfinite(ours) || std::fabs(ours) >= 2147483647.0) return;
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const double theirs = sec + (sec < 0 ? -usec : usec) / 1e6;
        check(std::fabs(theirs - ours) <= 2e-6 || (sec == 0 && std::fabs(ours) < 1));
        return;
    }
    case PropertyList::Type::String: {
        check(plist_get_node_type(node) == PLIST_STRING);
        uint64_t length = 0;
        const char* p = plist_get_string_ptr(node, &length);
        const std::string theirs(p ? p : "", p ? length : 0);
        const std::string& ours = *v.stringValue();
        if (keptByLibplist(v)) check(theirs == ours);
        return;
    }
    case PropertyList::Type::Data: {
        check(plist_get_node_type(node) == PLIST_DATA);
        uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        const PropertyList::Bytes& ours = *v.dataValue();
        check(length == ours.size() && (ours.empty() || std::memcmp(p, ours.data(), length) == 0));
        return;
    }
    case PropertyList::Type::Uid: {
        check(plist_get_node_type(node) == PLIST_UID);
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        check(u == v.uidValue()->value);
        return;
    }
    case PropertyList::Type::Array: {
        check(plist_get_node_type(node) == PLIST_ARRAY);
        const PropertyList::Array& items = *v.arrayValue();
        check(plist_array_get_size(node) == items.size());
        for (uint32_t i = 0; i < items.size(); ++i)
            agrees(plist_array_get_item(node, i), items[i]);
        return;
    }
    case PropertyList::Type::Dictionary: {
        check(plist_get_node_type(node) == PLIST_DICT);
        const PropertyList::Dictionary& entries = *v.dictionaryValue();
        // A key libplist changes (it drops unpaired surrogates) is not found under our spelling,
        // and two such keys may become one.
        bool allKept = true;
        for (const auto& [key, item] : entries) {
            if (!keptByLibplist(PropertyList(key))) {
                allKept = false;
                continue;
            }
            agrees(plist_dict_get_item(node, key.c_str()), item);
        }
        if (allKept) check(plist_dict_get_size(node) == entries.size());
        return;
    }
    }
}

// ---- XML: the value written as the device's XML writer spells it, in an encoding the fuzzer
// picks, read back by our XML reader. ----

// Code points of valid UTF-8; nullopt for anything else (one-byte strings, surrogates).
std::optional<std::u32string> codePoints(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80             ? 1
                         : (c & 0xe0) == 0xc0 ? 2
                         : (c & 0xf0) == 0xe0 ? 3
                         : (c & 0xf8) == 0xf0 ? 4
                                              : 0;
        if (n == 0 || i + n > s.size()) return std::nullopt;
        char32_t cp = n == 1 ? c : c & (0x7f >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (cc & 0x3f);
        }
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return std::nullopt;
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Text XML 1.0 can carry: valid UTF-8 of characters XML allows.
bool xmlCanCarry(const std::string& s) {
    const std::optional<std::u32string> cps = codePoints(s);
    if (!cps) return false;
    for (char32_t c : *cps)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff)
            return false;
    return true;
}

// What an XML list holds as it is: no text it cannot carry, no one-byte string, no date outside
// years 0000...9999, and no dictionary that reads as a UID.
bool xmlHolds(const PropertyList& v) {
    if (const std::string* s = v.stringValue()) return !v.isOneByteString() && xmlCanCarry(*s);
    if (std::optional<PropertyList::Date> d = v.dateValue())
        return d->sinceReferenceDate >= -63145526400.0 && d->sinceReferenceDate < 252423993600.0;
    if (const PropertyList::Array* items = v.arrayValue())
        for (const PropertyList& item : *items)
            if (!xmlHolds(item)) return false;
    if (const PropertyList::Dictionary* entries = v.dictionaryValue()) {
        if (entries->size() == 1 && entries->begin()->first == "CF$UID" &&
            entries->begin()->second.unsignedIntegerValue())
            return false;
        for (const auto& [key, item] : *entries)
            if (!xmlCanCarry(key) || !xmlHolds(item)) return false;
    }
    return true;
}

// libplist writes a carriage return as it is, which XML reads as a line feed.
bool holdsCarriageReturn(const PropertyList& v) {
    if (const std::string* s = v.stringValue()) return s->find('\r') != std::string::npos;
    if (const PropertyList::Array* items = v.arrayValue())
        for (const PropertyList& item : *items)
            if (holdsCarriageReturn(item)) return true;
    if (const PropertyList::Dictionary* entries = v.dictionaryValue())
        for (const auto& [key, item] : *entries)
            if (key.find('\r') != std::string::npos || holdsCarriageReturn(item)) return true;
    return false;
}

void appendEscaped(std::string& out, const std::string& s) {
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break; // a raw one would read as a line feed
        default:
            out += c;
        }
    }
}

std::string xmlDate(double since2001) {
    double whole = std::floor(since2001);
    // Nine decimals of the fraction, or none; a fraction that rounds up to 1 is the next second.
    char fraction[40] = "";
    if (since2001 != whole) {
        std::snprintf(fraction, sizeof fraction, "%.9f", since2001 - whole);
        if (fraction[0] == '1') {
            whole += 1;
            fraction[0] = 0;
        }
    }
    // glibc's calendar is the proleptic Gregorian one that XML dates are written in.
    const auto seconds = static_cast<time_t>(whole) + 978307200;
    tm civil{};
    check(::gmtime_r(&seconds, &civil) != nullptr);
    char buf[96];
    int n =
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", civil.tm_year + 1900,
                      civil.tm_mon + 1, civil.tm_mday, civil.tm_hour, civil.tm_min, civil.tm_sec);
    if (fraction[0]) n += std::snprintf(buf + n, sizeof buf - n, "%s", fraction + 1);
    std::snprintf(buf + n, sizeof buf - n, "Z");
    return buf;
}

void appendXml(std::string& out, const PropertyList& v) {
    switch (v.type()) {
    case PropertyList::Type::Boolean:
        out += *v.boolValue() ? "<true/>" : "<false/>";
        return;
    case PropertyList::Type::Integer:
        out += "<integer>" +
               (v.integerValue() ? std::to_string(*v.integerValue())
                                 : std::to_string(*v.unsignedIntegerValue())) +
               "</integer>";
        return;
    case PropertyList::Type::Real: {
        const double d = *v.realValue();
        char buf[40];
        if (std::isnan(d))
            std::snprintf(buf, sizeof buf, "nan");
        else if (std::isinf(d))
            std::snprintf(buf, sizeof buf, d > 0 ? "+infinity" : "-infinity");
        else
            std::snprintf(buf, sizeof buf, "%.17g", d);
        out += "<real>" + std::string(buf) + "</real>";
        return;
    }
    case PropertyList::Type::String:
        out += "<string>";
        appendEscaped(out, *v.stringValue());
        out += "</string>";
        return;
    case PropertyList::Type::Data: {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const PropertyList::Bytes& b = *v.dataValue();
        out += "<data>\n";
        for (size_t i = 0; i < b.size(); i += 3) {
            const uint32_t n = uint32_t{b[i]} << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) |
                               (i + 2 < b.size() ? b[i + 2] : 0);
            out += kAlphabet[n >> 18];
            out += kAlphabet[(n >> 12) & 63];
            out += i + 1 < b.size() ? kAlphabet[(n >> 6) & 63] : '=';
            out += i + 2 < b.size() ? kAlphabet[n & 63] : '=';
            if (i % 36 == 33) out += '\n';
        }
        out += "\n</data>";
        return;
    }
    case PropertyList::Type::Date:
        out += "<date>" + xmlDate(v.dateValue()->sinceReferenceDate) + "</date>";
        return;
    case PropertyList::Type::Uid:
        out += "<dict><key>CF$UID</key><integer>" + std::to_string(v.uidValue()->value) +
               "</integer></dict>";
        return;
    case PropertyList::Type::Array:
        out += "<array>";
        for (const PropertyList& item : *v.arrayValue())
            appendXml(out, item);
        out += "</array>";
        return;
    case PropertyList::Type::Dictionary:
        out += "<dict>";
        for (const auto& [key, item] : *v.dictionaryValue()) {
            out += "\n<key>";
            appendEscaped(out, key);
            out += "</key>";
            appendXml(out, item);
        }
        out += "</dict>";
        return;
    }
}

// `text` (valid UTF-8) as UTF-8, or as UTF-16 or UTF-32 in either byte order, with a mark.
PropertyList::Bytes inEncoding(const std::string& text, int encoding) {
    if (encoding == 0) return PropertyList::Bytes(text.begin(), text.end());
    const unsigned width = encoding <= 2 ? 2 : 4;
    const bool bigEndian = encoding % 2 == 0;
    PropertyList::Bytes out;
    auto unit = [&](uint32_t u) {
        for (unsigned k = 0; k < width; ++k)
            out.push_back(static_cast<uint8_t>(u >> (8 * (bigEndian ? width - 1 - k : k))));
    };
    unit(0xfeff);
    const std::u32string cps = *codePoints(text);
    for (char32_t c : cps) {
        if (width == 2 && c >= 0x10000) {
            unit(0xd800 + ((c - 0x10000) >> 10));
            unit(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            unit(c);
        }
    }
    return out;
}

// Equal, but dates within what the text's nine decimals keep.
bool closeEnough(const PropertyList& a, const PropertyList& b) {
    if (a.type() != b.type()) return false;
    if (std::optional<PropertyList::Date> d = a.dateValue())
        return std::fabs(d->sinceReferenceDate - b.dateValue()->sinceReferenceDate) <=
               1e-6 + 1e-15 * std::fabs(d->sinceReferenceDate);
    if (std::optional<double> r = a.realValue())
        return std::isnan(*r) ? std::isnan(*b.realValue()) : *r == *b.realValue();
    if (const PropertyList::Array* items = a.arrayValue()) {
        const PropertyList::Array& others = *b.arrayValue();
        if (items->size() != others.size()) return false;
        for (size_t i = 0; i < items->size(); ++i)
            if (!closeEnough((*items)[i], others[i])) return false;
        return true;
    }
    if (const PropertyList::Dictionary* entries = a.dictionaryValue()) {
        const PropertyList::Dictionary& others = *b.dictionaryValue();
        if (entries->size() != others.size()) return false;
        for (auto i = entries->begin(), j = others.begin(); i != entries->end(); ++i, ++j)
            if (i->first != j->first || !closeEnough(i->second, j->second)) return false;
        return true;
    }
    return a == b;
}

void xmlReadsBack(const PropertyList& value, int encoding) {
    if (!xmlHolds(value)) return;
    std::string text = "<?xml version=\"1.0\" encoding=\"";
    text += encoding == 0 ? "UTF-8" : encoding <= 2 ? "UTF-16" : "UTF-32";
    text += "\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";
    appendXml(text, value);
    text += "\n</plist>\n";
    const std::optional<PropertyList> read = PropertyList::fromBytes(inEncoding(text, encoding));
    check(read.has_value() && closeEnough(value, *read));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int encoding = in.ConsumeIntegralInRange(0, 4);
    const PropertyList value = randomValue(in, 0);
    xmlReadsBack(value, encoding);

    const std::optional<PropertyList::Bytes> bytes = value.toBinary();
    check(bytes.has_value());
    const std::optional<PropertyList> back = PropertyList::fromBytes(*bytes);
    check(back.has_value());
    if (!holdsNan(value)) check(*back == value);
    check(back->toBinary() == bytes);

    if (!libplistCanRead(value)) return 0;
    plist_t raw = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<uint32_t>(bytes->size()), &raw);
    PlistPtr theirs(raw);
    agrees(theirs.get(), value);

    if (!libplistKeepsExactly(value) || holdsNan(value)) return 0;
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(theirs.get(), &out, &length);
    check(out != nullptr);
    const std::optional<PropertyList> fromTheirs = PropertyList::fromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(out), length));
    plist_to_bin_free(out);
    check(fromTheirs.has_value() && *fromTheirs == value);

    // libplist's own XML of it, read by our XML reader.
    if (!xmlHolds(value) || holdsCarriageReturn(value)) return 0;
    char* xml = nullptr;
    plist_to_xml(theirs.get(), &xml, &length);
    check(xml != nullptr);
    const std::optional<PropertyList> fromTheirXml = PropertyList::fromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(xml), length));
    plist_to_xml_free(xml);
    check(fromTheirXml.has_value() && *fromTheirXml == value);
    return 0;
}
