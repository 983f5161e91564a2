// Random property lists, built from the fuzzer's bytes across every type and the edge values
// that real settings files hold, through our binary writer and reader, with libplist as the
// outside oracle:
// - ours writes, ours reads: the same value, and writing that again gives the same bytes;
// - ours writes, libplist reads: libplist accepts the file and finds the same values wherever
//   its API can carry them (its dates are whole microseconds within 32-bit seconds, it drops
//   unpaired surrogates, refuses UIDs wider than four bytes and stops on a NUL in a string);
// - for values inside what libplist keeps exactly, libplist writes and ours reads the value.

#include <Foundation/PropertyList.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <plist/plist.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const PropertyList value = randomValue(in, 0);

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
    return 0;
}
