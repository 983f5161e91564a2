// BinaryPlistReader: reads a binary property list ("bplist00") into a PropertyList, keeping
// every value as the file holds it (see PropertyList.h).
//
// Linear in the file's size: each array and dictionary is read once and shared by every
// reference to it, as PropertyList shares storage. What it refuses is listed at
// PropertyList::fromBytes; bounds are PropertyList::kMaxDepth, kMaxValues and kMaxContentBytes,
// and a cycle is refused by the depth bound. Internal to Foundation; any thread.
#pragma once

#include <Foundation/PropertyList.h>

#include <cstdint>
#include <optional>
#include <span>

namespace foundation::detail {

class BinaryPlistReader {
public:
    BinaryPlistReader() = delete;

    // True when `bytes` start with the binary format's magic.
    static bool isBinary(std::span<const uint8_t> bytes);
    // The list's top object; nullopt for damaged input or input beyond the bounds.
    static std::optional<PropertyList> read(std::span<const uint8_t> bytes);
};

} // namespace foundation::detail
