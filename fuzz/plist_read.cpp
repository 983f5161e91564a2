// Arbitrary bytes as a settings file: what a damaged or edited preferences file holds. Reading
// must never crash or run away; what reads prints in the text form, and once written, reads
// back to an equal value. Left out of that last check are dates (libplist truncates a date's
// fraction to whole microseconds on every read, so one may drift by a microsecond each time
// round) and NaN (never equal to itself).

#include <Foundation/PropertyList.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool comparable(const PropertyList& value) {
    if (value.dateValue()) return false;
    if (std::optional<double> real = value.realValue(); real && std::isnan(*real)) return false;
    if (const PropertyList::Array* items = value.arrayValue())
        for (const PropertyList& item : *items)
            if (!comparable(item)) return false;
    if (const PropertyList::Dictionary* entries = value.dictionaryValue())
        for (const auto& [key, item] : *entries)
            if (!comparable(item)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<PropertyList> value =
        PropertyList::fromBytes(std::span<const uint8_t>(data, size));
    if (!value) return 0;
    (void)value->description();
    // Some values read but cannot be written (a NUL in a string, a date out of range).
    if (std::optional<PropertyList::Bytes> binary = value->toBinary()) {
        std::optional<PropertyList> again = PropertyList::fromBytes(*binary);
        check(again.has_value());
        if (comparable(*value)) check(*again == *value);
    }
    return 0;
}
