// Arbitrary bytes as a settings file: what a damaged or edited preferences file holds. Reading
// must never crash or run away; what reads prints in the text form, and once written, reads
// back to a value that writes the very same bytes. Dates are left out of that last check:
// libplist truncates a date's fraction to whole microseconds on every read, so one may drift
// by a microsecond each time round.

#include <Foundation/PropertyList.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool holdsDate(const PropertyList& value) {
    if (value.dateValue()) return true;
    if (const PropertyList::Array* items = value.arrayValue())
        for (const PropertyList& item : *items)
            if (holdsDate(item)) return true;
    if (const PropertyList::Dictionary* entries = value.dictionaryValue())
        for (const auto& [key, item] : *entries)
            if (holdsDate(item)) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<PropertyList> value = PropertyList::fromBytes(std::span<const uint8_t>(data, size));
    if (!value) return 0;
    (void)value->description();
    // Some values read but cannot be written (a NUL in a string, a date out of range).
    if (std::optional<PropertyList::Bytes> binary = value->toBinary()) {
        std::optional<PropertyList> again = PropertyList::fromBytes(*binary);
        check(again.has_value());
        if (!holdsDate(*value)) check(again->toBinary() == binary);
    }
    return 0;
}
