// PlistNesting: measures XML property-list text before libplist parses it, because libplist
// parses (and frees) recursively, so a deep enough file would overflow the stack, and stops the
// process with an assertion on a key holding a NUL (raw or as a character reference). Binary
// lists need none of this: our own reader keeps its bounds as it reads. Internal to Foundation;
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace foundation::detail {

class PlistNesting {
public:
    PlistNesting() = delete;

    // True when no <array> or <dict> in `bytes` lies deeper than `maxDepth` (the root is depth
    // 0) and the text holds no NUL, raw or as a character reference. Tags inside comments count
    // too, which only errs towards false.
    static bool withinLimits(std::span<const uint8_t> bytes, size_t maxDepth);
};

} // namespace foundation::detail
