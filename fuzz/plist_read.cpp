// Arbitrary bytes as a settings file: what a damaged or edited preferences file holds. Reading
// must never crash or run away; what reads prints in the text form, and once written, reads
// back to an equal value whose own writing gives the same bytes. Left out of the equality is
// NaN (never equal to itself).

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
    // Every value read can be written: nothing read nests deeper than the writer allows.
    std::optional<PropertyList::Bytes> binary = value->toBinary();
    check(binary.has_value());
    std::optional<PropertyList> again = PropertyList::fromBytes(*binary);
    check(again.has_value());
    if (comparable(*value)) check(*again == *value);
    check(again->toBinary() == binary);
    return 0;
}
