// PlistNesting: measures encoded property-list bytes before libplist parses them, because
// libplist parses (and frees) recursively, so a deep enough file would overflow the stack, and
// copies an object out for every reference to it, so a small binary file whose objects refer to
// each other many times over would grow without bound. It also refuses a string or key holding
// a NUL (in a binary list, or raw or as a character reference in XML), on which libplist stops
// the process with an assertion. Internal to Foundation; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace foundation::detail {

class PlistNesting {
public:
    PlistNesting() = delete;

    // True when no value in `bytes` lies deeper than `maxDepth` (the root is depth 0) and, for a
    // binary list, the values it expands to number at most maxNodesFor(bytes.size()) and no
    // string or key reached holds a NUL. Binary
    // lists are walked through their object table (each object visited once; a cycle or a
    // malformed table gives false); anything else is taken as XML and its <array> and <dict>
    // tags are counted (tags inside comments count too, which only errs towards false).
    static bool withinLimits(std::span<const uint8_t> bytes, size_t maxDepth);
    // Eight values per encoded byte, and some: far more than a list without shared objects
    // can hold.
    static uint64_t maxNodesFor(size_t encodedSize);
};

} // namespace foundation::detail
