// XmlPlistReader: reads an XML property list into a PropertyList with every value the text
// holds: integers over the whole signed and unsigned 64-bit range, dates in any year from 0000 to
// 9999 with their fraction, reals with nan and the infinities, and a dictionary holding only
// CF$UID = a non-negative integer as the UID it stands for, as the device's reader does.
//
// The text is UTF-8 (or ASCII, or ISO-8859-1 when its declaration says so), or UTF-16 or UTF-32
// of either byte order, told by its byte-order mark or by how its first character is spelled.
// Expat parses it, streaming, so depth costs no stack. An entity declaration or a reference to
// an entity that is not declared is refused (nothing is ever expanded or fetched). Bounds are
// PropertyList::kMaxDepth, kMaxValues and kMaxContentBytes. Internal to Foundation; any thread.
#pragma once

#include <Foundation/PropertyList.h>

#include <cstdint>
#include <optional>
#include <span>

namespace foundation::detail {

class XmlPlistReader {
public:
    XmlPlistReader() = delete;

    // The list's top value; nullopt for damaged input or input beyond the bounds.
    static std::optional<PropertyList> read(std::span<const uint8_t> bytes);
};

} // namespace foundation::detail
