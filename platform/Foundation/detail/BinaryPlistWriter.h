// BinaryPlistWriter: writes a PropertyList as a binary property list ("bplist00"), laid out as
// the device's system and Python's plistlib lay it out: the top object first, then each
// container's keys and values depth-first; equal scalars (strings, keys, numbers, dates, data,
// UIDs) written once and shared; each number, string and length in the smallest form that
// holds it; integers above INT64_MAX in sixteen bytes; strings as one-byte objects when ASCII
// (or read as one-byte), else as UTF-16. Internal to Foundation; any thread.
#pragma once

#include <Foundation/PropertyList.h>

#include <optional>

namespace foundation::detail {

class BinaryPlistWriter {
public:
    BinaryPlistWriter() = delete;

    // nullopt only when `value` nests deeper than PropertyList::kMaxDepth.
    static std::optional<PropertyList::Bytes> write(const PropertyList& value);
};

} // namespace foundation::detail
